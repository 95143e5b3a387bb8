// Picture headers: the orientation a picture is meant to be seen in, pictures the encoder cannot
// show, and files whose header part is far larger than any picture's.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include "common/exif_block.h"
#include "common/picture_bytes.h"
#include "discovery/picture_size.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/hostile_pictures.h"

namespace rs::discovery {
namespace {

using test::TempFolder;

std::string read_all(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

// An EXIF block holding one orientation entry, in either byte order, as a camera writes it:
// "Exif\0\0", a TIFF header and a first directory with a few entries.
std::string exif_segment(int orientation, bool little) {
    auto number = [little](std::uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i) {
            int shift = little ? 8 * i : 8 * (bytes - 1 - i);
            text += static_cast<char>((value >> shift) & 0xFF);
        }
        return text;
    };
    std::string tiff = little ? std::string("II") : std::string("MM");
    tiff += number(42, 2) + number(8, 4) + number(3, 2);
    tiff += number(0x010F, 2) + number(2, 2) + number(4, 4) + std::string("Cam\0", 4); // Make
    tiff += number(0x0112, 2) + number(3, 2) + number(1, 4) + number(orientation, 2) +
            std::string(2, '\0');
    tiff += number(0x011A, 2) + number(5, 2) + number(1, 4) + number(50, 4); // XResolution
    tiff += number(0, 4);
    std::string body = std::string("Exif\0\0", 6) + tiff;
    std::size_t length = body.size() + 2;
    return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + body;
}

// A real JPEG with an EXIF segment put right after its start marker, behind an XMP segment.
void write_oriented_jpeg(const std::filesystem::path& path, int width, int height, int orientation,
                         bool little) {
    test::write_jpeg(path, width, height, false);
    std::string bytes = read_all(path);
    std::string xmp = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    std::string xmp_segment =
        std::string("\xFF\xE1", 2) + static_cast<char>(0) + static_cast<char>(xmp.size() + 2) + xmp;
    test::write_file(path, bytes.substr(0, 2) + xmp_segment + exif_segment(orientation, little) +
                               bytes.substr(2));
}

struct TiffLayout {
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t samples = 1;
    std::uint16_t bits = 8;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    const char* mode = "w";
};

void write_tiff(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                const TiffLayout& layout) {
    TIFF* tiff = TIFFOpen(path.c_str(), layout.mode);
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sample_format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        std::vector<unsigned char> tile(static_cast<std::size_t>(TIFFTileSize(tiff)), 0x40);
        for (std::uint32_t y = 0; y < height; y += 16) {
            for (std::uint32_t x = 0; x < width; x += 16) {
                TIFFWriteTile(tiff, tile.data(), x, y, 0, 0);
            }
        }
    } else {
        std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)), 0x40);
        for (std::uint32_t y = 0; y < height; ++y) {
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    TIFFClose(tiff);
}

TEST(PictureHeader, OrientationOfJpegAndTiffGivesTheSizeAsShown) {
    TempFolder dir;
    struct Case {
        const char* name;
        int orientation;
        bool little;
        Orientation read;
        PictureSize shown;
    } cases[] = {
        {"up.jpg", 1, true, 1, {70, 50}},          {"mirrored.jpg", 2, false, 2, {70, 50}},
        {"upside-down.jpg", 3, true, 3, {70, 50}}, {"flipped.jpg", 4, false, 4, {70, 50}},
        {"transposed.jpg", 5, true, 5, {50, 70}},  {"portrait.jpg", 6, false, 6, {50, 70}},
        {"transverse.jpg", 7, true, 7, {50, 70}},  {"left.jpg", 8, true, 8, {50, 70}},
        {"nonsense.jpg", 9, true, 1, {70, 50}},    {"zero.jpg", 0, false, 1, {70, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_oriented_jpeg(dir / c.name, 70, 50, c.orientation, c.little);
        Result<PictureHeader> header = read_picture_header(dir / c.name);
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->stored, (PictureSize{70, 50}));
        EXPECT_EQ(header->orientation, c.read);
        Result<PictureSize> size = picture_size(dir / c.name);
        ASSERT_TRUE(size) << size.error();
        EXPECT_EQ(*size, c.shown);
    }

    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::filesystem::path path = dir / ("t" + std::to_string(orientation) + ".tif");
        TiffLayout layout;
        layout.orientation = orientation;
        write_tiff(path, 70, 50, layout);
        Result<PictureHeader> header = read_picture_header(path);
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->orientation, orientation);
        EXPECT_EQ(header->shown(),
                  orientation >= 5 ? (PictureSize{50, 70}) : (PictureSize{70, 50}));
    }

    // PNG and TGA have no orientation the encoder honours.
    test::write_png(dir / "plain.png", 70, 50);
    test::write_tga(dir / "plain.tga", 70, 50);
    for (const char* name : {"plain.png", "plain.tga"}) {
        SCOPED_TRACE(name);
        Result<PictureHeader> header = read_picture_header(dir / name);
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->orientation, UPRIGHT);
        EXPECT_EQ(header->shown(), (PictureSize{70, 50}));
    }
}

// A PNG chunk with its length and checksum.
std::string png_chunk(const std::string& type, const std::string& data) {
    auto big_endian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const std::string typed = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return big_endian(static_cast<std::uint32_t>(data.size())) + typed + big_endian(crc);
}

// A 4 x 2 PNG of colour type `colour_type` (3: paletted, 2: RGB) with the given chunks between
// its header chunk and its picture data, and `after` behind the picture data.
std::string png_with_chunks(char colour_type, const std::string& before,
                            const std::string& after = "") {
    const std::string header =
        std::string("\0\0\0\x04\0\0\0\x02\x08", 9) + colour_type + std::string("\0\0\0", 3);
    const std::size_t row = colour_type == 3 ? 4 : 12;
    std::string pixels;
    for (int y = 0; y < 2; ++y) {
        pixels += '\0' + std::string(row, '\x01');
    }
    uLongf packed_size = compressBound(static_cast<uLong>(pixels.size()));
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
             reinterpret_cast<const Bytef*>(pixels.data()), static_cast<uLong>(pixels.size()));
    packed.resize(packed_size);
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + before + png_chunk("IDAT", packed) +
           after + png_chunk("IEND", "");
}

TEST(PictureHeader, TransparencyKeptInAPaletteIsKnown) {
    TempFolder dir;
    const std::string palette = png_chunk("PLTE", "\xFF\xFF\xFF\xFF\x00\x00");
    const std::string clear_first = png_chunk("tRNS", std::string(1, '\0'));
    std::string texts;
    for (int i = 0; i < 10; ++i) {
        texts += png_chunk("tEXt", std::string("Comment\0a scanned page", 22));
    }
    std::string many_texts;
    for (int i = 0; i < 300; ++i) {
        many_texts += png_chunk("tEXt", std::string("Comment\0x", 9));
    }
    std::string colour_mapped(18, '\0');
    colour_mapped[1] = 1; // a colour map
    colour_mapped[2] = 1; // colour-mapped
    colour_mapped[5] = 2; // two entries
    colour_mapped[12] = 4;
    colour_mapped[14] = 2;
    colour_mapped[16] = 8; // one-byte indices
    std::string with_alpha_map = colour_mapped;
    with_alpha_map[7] = 32;
    std::string with_plain_map = colour_mapped;
    with_plain_map[7] = 24;
    struct Case {
        const char* name;
        std::string bytes;
        bool palette_alpha;
    } cases[] = {
        {"paletted.png", png_with_chunks(3, palette + clear_first), true},
        {"paletted-opaque.png", png_with_chunks(3, palette), false},
        {"paletted-behind-text.png", png_with_chunks(3, texts + palette + texts + clear_first),
         true},
        // Beyond the chunks read, a paletted picture counts as transparent, which costs it only
        // a conversion.
        {"paletted-behind-300-texts.png", png_with_chunks(3, palette + many_texts + clear_first),
         true},
        {"paletted-opaque-behind-300-texts.png", png_with_chunks(3, palette + many_texts), true},
        // The encoder reads no transparency that follows the picture data.
        {"paletted-late.png", png_with_chunks(3, palette, clear_first), false},
        // Its transparency becomes an alpha channel, which the render blends as any other.
        {"rgb-with-a-clear-colour.png",
         png_with_chunks(2, png_chunk("tRNS", std::string("\0\x01\0\x01\0\x01", 6))), false},
        {"map-with-alpha.tga", with_alpha_map + std::string(8, '\x40') + std::string(8, '\0'),
         true},
        {"map-without-alpha.tga", with_plain_map + std::string(6, '\x40') + std::string(8, '\0'),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir / c.name, c.bytes);
        Result<PictureHeader> header = read_picture_header(dir / c.name);
        ASSERT_TRUE(header) << header.error();
        EXPECT_EQ(header->stored, (PictureSize{4, 2}));
        EXPECT_EQ(header->palette_alpha, c.palette_alpha);
    }
}

TEST(PictureHeader, PicturesTheEncoderCannotShowAreRefusedInASentence) {
    TempFolder dir;
    TiffLayout tiled;
    tiled.tiled = true;
    TiffLayout float64;
    float64.samples = 3;
    float64.photometric = PHOTOMETRIC_RGB;
    float64.bits = 64;
    float64.sample_format = SAMPLEFORMAT_IEEEFP;
    TiffLayout float32 = float64;
    float32.bits = 32;
    TiffLayout jpeg;
    jpeg.compression = COMPRESSION_JPEG;
    TiffLayout big;
    big.mode = "w8";
    TiffLayout cmyk16;
    cmyk16.photometric = PHOTOMETRIC_SEPARATED;
    cmyk16.samples = 4;
    cmyk16.bits = 16;
    TiffLayout grey12;
    grey12.bits = 12;
    grey12.compression = COMPRESSION_ADOBE_DEFLATE;
    TiffLayout lab;
    lab.photometric = PHOTOMETRIC_CIELAB;
    lab.samples = 3;
    TiffLayout zstd;
    zstd.compression = COMPRESSION_ZSTD;
    TiffLayout signed16;
    signed16.bits = 16;
    signed16.sample_format = SAMPLEFORMAT_INT;
    write_tiff(dir / "tiled.tif", 64, 48, tiled);
    write_tiff(dir / "float64.tif", 64, 48, float64);
    write_tiff(dir / "float32.tiff", 64, 48, float32);
    write_tiff(dir / "jpeg.tif", 64, 48, jpeg);
    write_tiff(dir / "big.tif", 64, 48, big);
    write_tiff(dir / "cmyk16.tif", 64, 48, cmyk16);
    write_tiff(dir / "grey12.tif", 64, 48, grey12);
    write_tiff(dir / "lab.tif", 64, 48, lab);
    write_tiff(dir / "zstd.tif", 64, 48, zstd);
    write_tiff(dir / "signed16.tif", 64, 48, signed16);
    std::string wide_index(18, '\0');
    wide_index[1] = 1;  // a colour map
    wide_index[2] = 1;  // colour-mapped
    wide_index[5] = 2;  // two entries
    wide_index[7] = 24; // of three bytes
    wide_index[12] = 8;
    wide_index[14] = 8;
    wide_index[16] = 16; // two-byte indices
    test::write_file(dir / "wide-index.tga",
                     wide_index + std::string(6, '\x7F') + std::string(8 * 8 * 2, '\0'));
    // One RGB strip without its rows per strip, as some writers leave it out.
    test::write_file(dir / "one-unsized-strip.tif", test::tiff_without_rows_per_strip(8, 8));
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"tiled.tif", "the app can't use tiled TIFF pictures"},
        {"float64.tif", "the app can't use floating-point TIFF pictures"},
        {"float32.tiff", "the app can't use floating-point TIFF pictures"},
        {"jpeg.tif", "the app can't use JPEG-compressed TIFF pictures"},
        {"big.tif", "the app can't use BigTIFF pictures"},
        {"cmyk16.tif", "the app can't use TIFF pictures stored this way"},
        {"grey12.tif", "the app can't use TIFF pictures stored this way"},
        {"lab.tif", "the app can't use TIFF pictures stored this way"},
        {"zstd.tif", "the app can't use TIFF pictures stored this way"},
        {"signed16.tif", "the app can't use TIFF pictures stored this way"},
        {"wide-index.tga", "the app can't use TGA pictures stored this way"},
        {"one-unsized-strip.tif", "the app can't use TIFF pictures stored this way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<PictureSize> size = picture_size(dir / c.name);
        ASSERT_FALSE(size);
        EXPECT_EQ(size.error(), c.text);
    }
}

TEST(PictureHeader, PicturesLargerThanTheEncoderDecodesAreRefused) {
    TempFolder dir;
    // Only the header chunk is read, so a real picture's header with another size makes the case.
    auto resized_png = [&dir](const char* name, std::uint32_t width, std::uint32_t height) {
        test::write_png(dir / "model.png", 1, 1);
        std::string bytes = read_all(dir / "model.png");
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xFF);
            bytes[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xFF);
        }
        auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 4 + 13));
        for (int i = 0; i < 4; ++i) {
            bytes[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
        }
        test::write_file(dir / name, bytes);
    };
    resized_png("within.png", 20000, 13000);
    resized_png("beyond.png", 20000, 13500);
    test::write_tiff_with_strips(dir / "tall.tif", 64, 100'000'000, 1000);

    Result<PictureSize> within = picture_size(dir / "within.png");
    ASSERT_TRUE(within) << within.error();
    EXPECT_EQ(*within, (PictureSize{20000, 13000}));
    for (const char* name : {"beyond.png", "tall.tif"}) {
        SCOPED_TRACE(name);
        Result<PictureSize> size = picture_size(dir / name);
        ASSERT_FALSE(size);
        EXPECT_EQ(size.error(), "the picture is larger than the app can use");
    }
}

TEST(PictureHeader, HostileHeadersAreAnsweredFromTheirFirstBytes) {
    TempFolder dir;
    // A valid header, then 10 GiB of unknown chunks before the picture data.
    test::write_png_with_large_chunks(dir / "chunks.png", 1250, 8u << 20);
    // A hundred million strips on a picture 64 rows high: the tables alone are 800 MB.
    test::write_tiff_with_strips(dir / "strips.tif", 64, 64, 100'000'000);
    // One private value of 800 MB (a layered editor's data, say) is passed over unread.
    test::write_tiff_with_large_values(dir / "one-large-value.tif", 1, 800'000'000);
    // Many values, each below the bound for one, that together are far more than a header.
    test::write_tiff_with_large_values(dir / "many-values.tif", 500, 500'000);
    // 10 GiB of application segments before the picture.
    test::write_jpeg_with_segments(dir / "segments.jpg", 160'000);
    // Real pictures carry a few hundred such segments (extended XMP: depth maps and the like).
    test::write_jpeg_with_segments(dir / "xmp.jpg", 300);
    // 47 bytes whose EXIF segment claims 9,220: the reading stops at the end of the file.
    std::string cut = test::app1_segment(test::exif_block({{{test::orientation_entry(3, 6)}}}));
    cut[2] = static_cast<char>(9220 >> 8);
    cut[3] = static_cast<char>(9220 & 0xFF);
    test::write_file(dir / "cut-exif.jpg", (std::string("\xFF\xD8", 2) + cut).substr(0, 47));
    // Forty EXIF segments of 64 KiB, each read whole: far more than a header holds.
    test::write_jpeg(dir / "plain.jpg", 64, 48, false);
    const std::string plain = read_all(dir / "plain.jpg");
    const std::string large_block =
        test::exif_block({{{{0x927C, test::EXIF_UNDEFINED, 65000, std::string(65000, 'm')}}}});
    test::write_file(
        dir / "many-exif.jpg",
        test::with_segments(plain, std::vector<std::string>(40, test::app1_segment(large_block))));
    // Directories whose entries all point back to their own: millions of entries to walk.
    std::vector<test::ExifEntry> loops(1000, {test::EXIF_POINTER_TAG, test::EXIF_LONG, 1, "", 0});
    test::write_file(dir / "exif-loops.jpg",
                     test::with_segments(plain, {test::app1_segment(test::exif_block({{loops}}))}));

    struct Case {
        const char* name;
        bool read;
        const char* text;
    } cases[] = {
        {"chunks.png", true, ""},
        {"strips.tif", true, ""},
        {"one-large-value.tif", true, ""},
        {"many-values.tif", false, "its header is too large for a picture"},
        {"segments.jpg", false, "its header is too large for a picture"},
        {"xmp.jpg", true, ""},
        {"cut-exif.jpg", false, "JPEG datastream contains no image"},
        {"many-exif.jpg", false, "its header is too large for a picture"},
        {"exif-loops.jpg", false, "its header is too large for a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<PictureSize> size = picture_size(dir / c.name);
        if (c.read) {
            ASSERT_TRUE(size) << size.error();
            EXPECT_EQ(*size, (PictureSize{64, c.name == std::string("strips.tif") ? 64u : 48u}));
        } else {
            ASSERT_FALSE(size);
            EXPECT_EQ(size.error(), c.text);
        }
    }
}

} // namespace
} // namespace rs::discovery
