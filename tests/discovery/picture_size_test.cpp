/*
 * Unit tests of picture_size on files written in-process. Each format is read through its
 * extension in any letter case. Files that cannot be read get short error texts, compared whole:
 * the wrong content for the extension, an empty or cut file, a missing file, a folder, a pipe and
 * an unknown extension. A last test reads a name that is not valid UTF-8. No outside tools are
 * needed, unlike the integration tests.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "discovery/picture_size.h"
#include "discovery/support/fixtures.h"

namespace rs::discovery {
namespace {

using test::TempFolder;

// Writes an 8-bit, one-sample grey TIFF, one scanline per row. The mode goes to TIFFOpen
// unchanged, so "wb" asks libtiff for a big-endian file and "w" for the default byte order. An
// ASSERT failure returns from this helper only.
void write_tiff(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                const char* mode) {
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // With one 8-bit sample per pixel, a row is exactly `width` bytes.
    std::vector<unsigned char> row(width, 7);
    for (std::uint32_t y = 0; y < height; ++y) {
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

// The extensions mix upper, lower and mixed case. The sizes include a 300 x 2 strip and a 1 x
// 65535 column, which uses the largest value a 16-bit TGA dimension holds.
TEST(PictureSize, ReadsEachFormatByItsExtension) {
    TempFolder dir;
    test::write_png(dir / "a.png", 321, 123);
    test::write_png(dir / "b.PNG", 16, 9);
    test::write_jpeg(dir / "c.jpg", 200, 150, false);
    test::write_jpeg(dir / "d.JPEG", 97, 31, true);
    write_tiff(dir / "e.tif", 64, 40, "w");
    write_tiff(dir / "f.TIFF", 33, 44, "wb");
    test::write_tga(dir / "g.tga", 300, 2);
    test::write_tga(dir / "h.TgA", 1, 65535);

    struct Case {
        const char* name;
        PictureSize size;
    } cases[] = {
        {"a.png", {321, 123}}, {"b.PNG", {16, 9}},   {"c.jpg", {200, 150}}, {"d.JPEG", {97, 31}},
        {"e.tif", {64, 40}},   {"f.TIFF", {33, 44}}, {"g.tga", {300, 2}},   {"h.TgA", {1, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<PictureSize> size = picture_size(dir / c.name);
        ASSERT_TRUE(size) << size.error();
        EXPECT_EQ(*size, c.size);
    }
}

// Each case must fail with exactly the text given. The texts cover content that does not match its
// extension, empty files, a truncated header, errors from the operating system and files that are
// not regular.
TEST(PictureSize, ShortTextsForWhatCannotBeRead) {
    TempFolder dir;
    test::write_png(dir / "real.png", 20, 20);
    std::filesystem::copy_file(dir / "real.png", dir / "png-named.jpg");
    std::filesystem::copy_file(dir / "real.png", dir / "png-named.tif");
    test::write_file(dir / "text.png", "hello, not a picture");
    test::write_file(dir / "empty.png", "");
    test::write_file(dir / "empty.jpg", "");
    test::write_file(dir / "empty.tga", "");
    // A JPEG start marker followed by a bare marker with no length or data. The expected text is
    // libjpeg's own message, passed through unchanged.
    test::write_file(dir / "short.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
    test::write_file(dir / "bad.tga", std::string(18, '\x7F'));
    // Keeps the first 20 bytes of a real PNG: the 8-byte signature, the header chunk's length and
    // type, and 4 of its 13 data bytes. The header is therefore cut off partway, which must read
    // as "cut short" and not as "not a PNG".
    std::string png_head;
    {
        std::FILE* file = std::fopen((dir / "real.png").c_str(), "rb");
        char bytes[20];
        png_head.assign(bytes, std::fread(bytes, 1, sizeof bytes, file));
        std::fclose(file);
    }
    test::write_file(dir / "cut.png", png_head);
    std::filesystem::create_directory(dir / "folder.png");
    // A named pipe with a picture extension must be refused as not a regular file.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"png-named.jpg", "not a JPEG file"},
        {"png-named.tif", "not a TIFF file"},
        {"text.png", "not a PNG file"},
        {"empty.png", "not a PNG file"},
        {"empty.jpg", "not a JPEG file"},
        {"empty.tga", "not a TGA file"},
        {"bad.tga", "not a TGA file"},
        {"short.jpg", "JPEG datastream contains no image"},
        {"cut.png", "the file is cut short"},
        {"missing.png", "No such file or directory (os error 2)"},
        {"folder.png", "Is a directory (os error 21)"},
        {"pipe.png", "not a regular file"},
        {"notes.txt", "not a PNG, JPEG, TIFF or TGA file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<PictureSize> size = picture_size(dir / c.name);
        ASSERT_FALSE(size);
        EXPECT_EQ(size.error(), c.text);
    }
}

// The bytes FF and FE never occur in UTF-8, so the path can be opened only if it is kept as raw
// bytes rather than converted to text.
TEST(PictureSize, ReadsANameThatIsNotUtf8) {
    TempFolder dir;
    test::write_png(dir / "\xFF\xFE.png", 18, 17);
    Result<PictureSize> size = picture_size(dir / "\xFF\xFE.png");
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(*size, (PictureSize{18, 17}));
}

} // namespace
} // namespace rs::discovery
