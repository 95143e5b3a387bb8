// Whole pictures and damaged ones of every format a frame may have, made by the encoder and by
// ImageMagick and then cut or spoilt the ways files really get damaged.

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_bytes.h"
#include "discovery/picture_check.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/hostile_pictures.h"
#include "discovery/support/media.h"

namespace rs::discovery {
namespace {

namespace fs = std::filesystem;

using test::big_endian;
using test::last_png_chunk;
using test::read_bytes;
using test::write_bytes;

// Shortens the file by `bytes` from its end. The callers pass 1, 2 or 12, each less than any file
// made here.
void cut_by(const fs::path& path, std::uintmax_t bytes) {
    fs::resize_file(path, fs::file_size(path) - bytes);
}

// Keeps the first half, rounded down: a 1001-byte file keeps 500 bytes.
void cut_to_half(const fs::path& path) {
    fs::resize_file(path, fs::file_size(path) / 2);
}

// Flips the bits of one byte `from_end` bytes before the end.
void spoil_byte(const fs::path& path, std::uintmax_t from_end) {
    // The file is opened for both reading and writing, so it is changed in place rather than
    // truncated. The get and put positions are each set to the same offset before the read and the
    // write.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(fs::file_size(path) - from_end);
    file.seekg(at);
    char byte = 0;
    file.get(byte);
    file.seekp(at);
    // The ~ operator flips all eight bits, so the byte always changes, whatever its value.
    file.put(static_cast<char>(~byte));
}

// One table row. make writes the picture at the path, and damage then changes it or leaves it be.
// whole says whether read_whole_picture must accept the result.
struct Case {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> make;
    std::function<void(const fs::path&)> damage;
    bool whole;
};

// Writes a 160 x 120 test pattern from the encoder as a single picture. The path's extension picks
// the format, so the same maker serves the PNG, JPEG and TIFF cases.
void noise(const fs::path& path) {
    test::encode({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", "-update", "1",
                  path.string()});
}

// Writes an ImageMagick plasma picture with a fixed seed, so every run makes the same pixels. The
// options come before the output path, so they shape how the picture is written: interlaced, tiled
// or run-length.
void magick_noise(const fs::path& path, std::vector<std::string> options) {
    std::vector<std::string> args{"-size", "160x120", "plasma:red-blue", "-seed", "7"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path.string());
    test::magick(args);
}

TEST(ReadWholePicture, TellsWholePicturesFromDamagedOnes) {
    const auto nothing = [](const fs::path&) {};
    // A PNG that lacks all 12 bytes of its IEND chunk still counts as whole, and so does a JPEG
    // that lacks its 2-byte end marker. Byte 13 from the end is the last byte of the final IDAT
    // chunk's CRC, so spoiling it is also accepted. List text under a .png name is refused.
    const Case cases[] = {
        {"png", "a.png", noise, nothing, true},
        {"png cut to 100 bytes", "a.png", noise, [](const fs::path& p) { fs::resize_file(p, 100); },
         false},
        {"png without its end chunk", "a.png", noise, [](const fs::path& p) { cut_by(p, 12); },
         true},
        {"png with a wrong checksum", "a.png", noise, [](const fs::path& p) { spoil_byte(p, 13); },
         true},
        {"interlaced png cut in half", "a.png",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "PNG"});
         },
         cut_to_half, false},
        {"list script named like a png", "a.png",
         [](const fs::path& p) { std::ofstream(p) << "ffconcat version 1.0\nfile 'b.png'\n"; },
         nothing, false},
        {"jpeg", "a.jpg", noise, nothing, true},
        {"jpeg cut in half", "a.jpg", noise, cut_to_half, false},
        {"jpeg without its end marker", "a.jpg", noise, [](const fs::path& p) { cut_by(p, 2); },
         true},
        {"progressive jpeg", "a.jpg",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "Plane"});
         },
         nothing, true},
        {"progressive jpeg cut in half", "a.jpg",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "Plane"});
         },
         cut_to_half, false},
        {"tiff", "a.tif", noise, nothing, true},
        {"tiff cut in half", "a.tif", noise, cut_to_half, false},
        {"tiled tiff", "a.tif",
         [](const fs::path& p) {
             magick_noise(p, {"-define", "tiff:tile-geometry=64x64"});
         },
         nothing, true},
        {"tiled tiff cut in half", "a.tif",
         [](const fs::path& p) {
             magick_noise(p, {"-define", "tiff:tile-geometry=64x64"});
         },
         cut_to_half, false},
        {"tga", "a.tga", [](const fs::path& p) { test::write_tga(p, 40, 30); }, nothing, true},
        {"tga one byte short", "a.tga", [](const fs::path& p) { test::write_tga(p, 40, 30); },
         [](const fs::path& p) { cut_by(p, 1); }, false},
        {"run-length tga", "a.tga",
         [](const fs::path& p) {
             magick_noise(p, {"-compress", "RLE"});
         },
         nothing, true},
        {"run-length tga cut in half", "a.tga",
         [](const fs::path& p) {
             magick_noise(p, {"-compress", "RLE"});
         },
         cut_to_half, false},
    };
    // Each case gets its own temporary folder, so no case sees another's picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const fs::path picture = folder / c.file;
        c.make(picture);
        c.damage(picture);
        const Status checked = read_whole_picture(picture);
        // On a wrong verdict, the error text is streamed with the failure so the message shows
        // why.
        EXPECT_EQ(checked.has_value(), c.whole) << (checked ? "" : checked.error());
        if (!checked) {
            // Every kind of damage in this table must give this one message, whatever the format.
            EXPECT_EQ(checked.error(), "the picture data is cut short or damaged");
        }
    }
}

// Spoils the zlib stream's own checksum, which follows its last row: the encoder checks it and
// drops the picture.
void spoil_zlib_checksum(const fs::path& path) {
    std::string png = read_bytes(path);
    const std::size_t chunk = last_png_chunk(png, "IDAT");
    // end is the chunk's offset, plus 8 for its length and type fields, plus its data length read
    // big-endian. It stops just before the chunk's CRC, so the four bytes before it end the IDAT
    // data.
    const std::size_t end = chunk + 8 + big_endian(png, chunk);
    for (std::size_t at = end - 4; at < end; ++at) {
        png[at] = static_cast<char>(~png[at]);
    }
    write_bytes(path, png);
}

// A colour profile chunk before the picture data, its zlib stream spoilt or whole.
void add_profile(const fs::path& path, bool spoilt) {
    // The profile holds the name "icc" with its NUL, a zero compression-method byte, and then one
    // of two short zlib streams, the spoilt one or the whole one.
    std::string png = read_bytes(path);
    std::string profile =
        std::string("icc\0\0", 5) + (spoilt ? std::string("\x78\x9c\xff\xff", 4)
                                            : std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    std::string chunk;
    // Builds the chunk's length field: profile.size() as four bytes, most significant first, as
    // PNG stores lengths.
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk += static_cast<char>((profile.size() >> shift) & 0xFF);
    }
    // The chunk's CRC is left as four zero bytes. The whole-profile case still expects the file to
    // be accepted.
    chunk += "iCCP" + profile + std::string(4, '\0');
    // Offset 33 is just past the 8-byte PNG signature and the 25-byte IHDR chunk (4 length, 4
    // type, 13 data, 4 CRC). The profile therefore lands before the picture data.
    png.insert(33, chunk);
    write_bytes(path, png);
}

TEST(ReadWholePicture, AgreesWithTheEncoderOnDamagedPngData) {
    const auto nothing = [](const fs::path&) {};
    // Here a one-byte cut into IEND is refused, unlike the loss of the whole chunk in the first
    // test. A spoilt profile is refused although it holds no pixels. The width of 33 makes each
    // one-bit row end 7 bits into its fifth byte.
    const Case cases[] = {
        {"zlib checksum spoilt", "a.png", noise, spoil_zlib_checksum, false},
        {"end chunk cut by a byte", "a.png", noise, [](const fs::path& p) { cut_by(p, 1); }, false},
        {"picture data chunk longer than the file", "a.png", noise,
         [](const fs::path& p) {
             std::string png = read_bytes(p);
             // Overwrites the last IDAT chunk's length field with 0x00100000, which is 1,048,576
             // bytes, far past the end of the file.
             png.replace(last_png_chunk(png, "IDAT"), 4, std::string("\x00\x10\x00\x00", 4));
             write_bytes(p, png);
         },
         false},
        {"whole colour profile", "a.png", noise, [](const fs::path& p) { add_profile(p, false); },
         true},
        {"spoilt colour profile", "a.png", noise, [](const fs::path& p) { add_profile(p, true); },
         false},
        {"interlaced png", "a.png",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "PNG"});
         },
         nothing, true},
        {"interlaced png with its zlib checksum spoilt", "a.png",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "PNG"});
         },
         spoil_zlib_checksum, false},
        {"sixteen-bit png", "a.png",
         [](const fs::path& p) {
             test::encode({"-f", "lavfi", "-i", "testsrc2=s=33x17", "-frames:v", "1", "-pix_fmt",
                           "rgb48be", "-update", "1", p.string()});
         },
         nothing, true},
        {"one-bit png", "a.png",
         [](const fs::path& p) {
             test::encode({"-f", "lavfi", "-i", "testsrc2=s=33x17", "-frames:v", "1", "-pix_fmt",
                           "monob", "-update", "1", p.string()});
         },
         nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const fs::path picture = folder / c.file;
        c.make(picture);
        c.damage(picture);
        const Status checked = read_whole_picture(picture);
        // No error text is compared here, only whether the picture counts as whole.
        EXPECT_EQ(checked.has_value(), c.whole) << (checked ? "" : checked.error());
    }
}

// A few kilobytes that claim a picture of hundreds of millions of rows: the check costs what the
// file holds, never what it claims.
TEST(ReadWholePicture, StopsAtTheSizeBoundAndAtTheEndOfTheFile) {
    test::TempFolder folder;
    // The three TIFFs differ only in their last two numbers. The first claims a size past the
    // bound. The second is within the bound, with only its first strip filled. The third pairs
    // 2730 with 2730 and is whole.
    test::write_tiff_with_one_strip_entry(folder / "huge.tif", 16, 553712903, 2730);
    EXPECT_EQ(read_whole_picture(folder / "huge.tif").error(),
              "the picture is larger than the app can use");
    // Within the bound, but only the first of a million strips has any data.
    test::write_tiff_with_one_strip_entry(folder / "tall.tif", 16, 1000000, 1);
    EXPECT_EQ(read_whole_picture(folder / "tall.tif").error(),
              "the picture data is cut short or damaged");
    test::write_tiff_with_one_strip_entry(folder / "whole.tif", 16, 2730, 2730);
    EXPECT_TRUE(read_whole_picture(folder / "whole.tif"));
    // A progressive JPEG of a few kilobytes that claims 18,696 x 11,776 pixels: too short for
    // the blocks it claims, however much its coefficients would take.
    magick_noise(folder / "claim.jpg", {"-interlace", "Plane"});
    std::string jpeg = read_bytes(folder / "claim.jpg");
    // In a JPEG frame header, the height and then the width stand five bytes past the SOF2 marker,
    // as two big-endian bytes each. The new bytes give 0x2E00 = 11,776 rows and 0x4908 = 18,696
    // columns.
    jpeg.replace(jpeg.find("\xFF\xC2") + 5, 4, std::string("\x2E\x00\x49\x08", 4));
    write_bytes(folder / "claim.jpg", jpeg);
    EXPECT_EQ(read_whole_picture(folder / "claim.jpg").error(),
              "the picture data is cut short or damaged");
    // A TGA header may claim 65,535 x 65,535 pixels.
    std::string tga(18, '\0');
    // Builds an 18-byte TGA header. Image type 2 is uncompressed true colour, bytes 12 to 15 set
    // both width and height to 0xFFFF, and byte 16 gives 24 bits per pixel. No pixel data follows,
    // yet the size bound is the error expected.
    tga[2] = 2;
    tga[12] = tga[13] = tga[14] = tga[15] = '\xFF';
    tga[16] = 24;
    write_bytes(folder / "huge.tga", tga);
    EXPECT_EQ(read_whole_picture(folder / "huge.tga").error(),
              "the picture is larger than the app can use");
}

TEST(ReadWholePicture, RefusesWhatIsNoPictureFile) {
    test::TempFolder folder;
    // A folder with a picture's name, a path that doesn't exist and a name of no known extension
    // each give their own error. notes.txt is never created, so its name is judged before any
    // opening of the file.
    fs::create_directory(folder / "folder.png");
    EXPECT_EQ(read_whole_picture(folder / "folder.png").error(), "not a regular file");
    EXPECT_EQ(read_whole_picture(folder / "missing.png").error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_picture(folder / "notes.txt").error(),
              "not a PNG, JPEG, TIFF or TGA file name");
}

} // namespace
} // namespace rs::discovery
