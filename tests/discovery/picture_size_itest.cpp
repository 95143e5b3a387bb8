/*
 * Makes pictures with two outside tools, the encoder and ImageMagick's magick command, then checks
 * that picture_size reads back the size each was written at. The formats are PNG, JPEG, TIFF and
 * TGA, in the variants these tools produce: deep, grey, progressive, interlaced, big-endian, RLE,
 * LZW and paletted. A last test gives files an extension that names another format. For those it
 * checks that picture_size goes by the extension and refuses the file with that format's "not a
 * ... file" text.
 */
#include <string>

#include <gtest/gtest.h>

#include "discovery/picture_size.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"

namespace rs::discovery {
namespace {

using test::encode;
using test::magick;
using test::TempFolder;

// A file to check, by name inside the temporary folder, and the width and height it was written
// at.
struct Made {
    const char* name;
    PictureSize size;
};

// Checks the entries in order. The trace names the file, so a failure shows which one. An ASSERT
// failure returns from this helper only, which leaves any later entries unchecked.
void expect_sizes(const TempFolder& dir, std::initializer_list<Made> made) {
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        Result<PictureSize> size = picture_size(dir / m.name);
        ASSERT_TRUE(size) << size.error();
        EXPECT_EQ(*size, m.size);
    }
}

TEST(PictureSizeOfEncoderFiles, EveryFormatTheEncoderWrites) {
    TempFolder dir;
    // Has the encoder write one frame of its generated test source at the given size. The extra
    // options go in before the output path, which comes last.
    auto still = [&](const char* size, const char* name, std::vector<std::string> extra) {
        std::vector<std::string> args{
            "-f", "lavfi", "-i", std::string("testsrc=size=") + size, "-frames:v", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((dir / name).string());
        encode(args);
    };
    // Each file has its own size, so reading another file's header, or swapping width and height,
    // shows as a mismatch.
    still("50x30", "deep.png", {"-pix_fmt", "rgb48be"});
    still("51x31", "grey.png", {"-pix_fmt", "gray"});
    still("640x360", "photo.jpg", {});
    still("33x17", "photo.jpeg", {"-pix_fmt", "yuvj444p"});
    still("64x48", "packed.tga", {});
    still("65x49", "plain.tga", {"-rle", "0"});
    still("70x40", "strip.tiff", {});
    still("71x41", "deflate.tif", {"-compression_algo", "deflate"});
    expect_sizes(dir, {{"deep.png", {50, 30}},
                       {"grey.png", {51, 31}},
                       {"photo.jpg", {640, 360}},
                       {"photo.jpeg", {33, 17}},
                       {"packed.tga", {64, 48}},
                       {"plain.tga", {65, 49}},
                       {"strip.tiff", {70, 40}},
                       {"deflate.tif", {71, 41}}});
}

// Each file is made in a layout that differs from a plain one: a progressive JPEG, a TIFF in the
// big-endian byte order, an RLE-compressed TGA, a 16-bit PNG, an Adam7-interlaced PNG, an
// LZW-compressed TIFF and a paletted TGA.
TEST(PictureSizeOfImageMagickFiles, ProgressiveBigEndianCompressedAndInterlaced) {
    TempFolder dir;
    magick({"-size", "37x23", "gradient:red-blue", "-interlace", "Plane",
            (dir / "prog.jpg").string()});
    magick({"-size", "41x29", "xc:blue", "-define", "tiff:endian=msb",
            (dir / "motorola.tif").string()});
    magick({"-size", "42x30", "gradient:", "-compress", "RLE", (dir / "rle.tga").string()});
    magick({"-size", "43x31", "xc:green", "-depth", "16", (dir / "deep.png").string()});
    magick({"-size", "44x32", "xc:white", "-interlace", "PNG", (dir / "adam7.png").string()});
    magick({"-size", "45x33", "xc:red", "-compress", "LZW", (dir / "lzw.TIFF").string()});
    magick({"-size", "46x34", "xc:red", "-colors", "4", "-type", "Palette",
            (dir / "palette.tga").string()});
    expect_sizes(dir, {{"prog.jpg", {37, 23}},
                       {"motorola.tif", {41, 29}},
                       {"rle.tga", {42, 30}},
                       {"deep.png", {43, 31}},
                       {"adam7.png", {44, 32}},
                       {"lzw.TIFF", {45, 33}},
                       {"palette.tga", {46, 34}}});
}

// Each file is written in one format under another format's extension. picture_size picks its
// reader by the extension, so each is refused as not being the format that extension names.
TEST(PictureSizeOfImageMagickFiles, ExtensionThatLiesAboutTheContent) {
    TempFolder dir;
    // The format prefix before the path makes magick write PNG whatever the file's extension says.
    magick({"-size", "20x20", "xc:red", "PNG:" + (dir / "really-png.jpg").string()});
    magick({"-size", "20x20", "xc:red", "JPEG:" + (dir / "really-jpeg.png").string()});
    magick({"-size", "20x20", "xc:red", "TIFF:" + (dir / "really-tiff.tga").string()});
    magick({"-size", "20x20", "xc:red", "TGA:" + (dir / "really-tga.tif").string()});
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"really-png.jpg", "not a JPEG file"},
        {"really-jpeg.png", "not a PNG file"},
        {"really-tiff.tga", "not a TGA file"},
        {"really-tga.tif", "not a TIFF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<PictureSize> size = picture_size(dir / c.name);
        ASSERT_FALSE(size);
        EXPECT_EQ(size.error(), c.text);
    }
}

} // namespace
} // namespace rs::discovery
