#include "discovery/picture_refusals.h"

#include <algorithm>
#include <initializer_list>

namespace rs::discovery {

namespace {

std::string stored_this_way(const char* format) {
    return std::string("the app can't use ") + format + " pictures stored this way";
}

bool one_of(std::uint16_t value, std::initializer_list<std::uint16_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool deflated(std::uint16_t compression) {
    return one_of(compression, {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE});
}

} // namespace

bool too_many_pixels(PictureSize size) {
    constexpr std::uint64_t LIMIT = 2147483647;
    return (std::uint64_t{size.width} * 8 + 1024) * (std::uint64_t{size.height} + 128) >= LIMIT;
}

// A JPEG of three components holds RGB or YCbCr, as its JFIF and Adobe markers and the names of
// its components tell viewers. The encoder's decoder tells the two apart by rules of its own and
// decodes some pictures' colours as the other kind (an RGB picture comes out green). It agrees
// with viewers on an RGB picture only when its components are named R, G and B and sampled
// alike, so any other picture that either may take for RGB is refused.
std::string jpeg_refusal(const JpegColours& colours) {
    if (colours.components != 3 || (!colours.named_rgb && !colours.marked_rgb)) {
        return "";
    }
    if (colours.read_as_rgb && colours.named_rgb && colours.sampled_alike) {
        return "";
    }
    return stored_this_way("JPEG");
}

// The layouts the encoder shows right, found by decoding every kind of TIFF file with it: any
// other it shows wrongly (tiles as one repeated corner, JPEG compression as black, 16-bit CMYK
// inverted and transparent) or not at all.
std::string tiff_refusal(const TiffLayout& tiff) {
    if (tiff.tiled) {
        return "the app can't use tiled TIFF pictures";
    }
    if (tiff.compression == COMPRESSION_OJPEG || tiff.compression == COMPRESSION_JPEG) {
        return "the app can't use JPEG-compressed TIFF pictures";
    }
    if (tiff.sample_format == SAMPLEFORMAT_IEEEFP) {
        return "the app can't use floating-point TIFF pictures";
    }
    const bool known_compression =
        deflated(tiff.compression) ||
        one_of(tiff.compression,
               {COMPRESSION_NONE, COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3,
                COMPRESSION_CCITTFAX4, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_LZMA});
    if (!known_compression || tiff.sample_format != SAMPLEFORMAT_UINT) {
        return stored_this_way("TIFF");
    }
    const bool contig = tiff.planar == PLANARCONFIG_CONTIG;
    bool shown = false;
    switch (tiff.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        // Twelve-bit samples come out scrambled from deflate compression alone.
        shown = contig && ((tiff.samples == 1 && one_of(tiff.bits, {1, 2, 4, 8, 16})) ||
                           (tiff.samples == 1 && tiff.bits == 12 && !deflated(tiff.compression)) ||
                           (tiff.samples == 2 && one_of(tiff.bits, {8, 16})));
        break;
    case PHOTOMETRIC_RGB:
        shown = (tiff.samples == 3 || tiff.samples == 4) && one_of(tiff.bits, {8, 16});
        break;
    case PHOTOMETRIC_PALETTE:
        shown = contig && tiff.samples == 1 && one_of(tiff.bits, {1, 2, 4, 8});
        break;
    case PHOTOMETRIC_SEPARATED:
        shown = contig && tiff.ink_set == INKSET_CMYK && (tiff.samples == 4 || tiff.samples == 5) &&
                tiff.bits == 8;
        break;
    case PHOTOMETRIC_YCBCR:
        shown = contig && tiff.samples == 3 && tiff.bits == 8;
        break;
    default:
        break;
    }
    // Without its rows per strip a picture is one strip. The encoder takes it so only when it has
    // one strip for each sample of a pixel; otherwise it fails on the picture ("rps 0 invalid"),
    // or cuts it by the strips of the frame before it in a sequence.
    if (!tiff.rows_per_strip_given && contig && tiff.samples > 1) {
        shown = false;
    }
    return shown ? "" : stored_this_way("TIFF");
}

// The encoder reads colour-map indices of one byte only; wider ones come out as noise.
std::string tga_refusal(bool colour_mapped, unsigned depth) {
    return colour_mapped && depth != 8 ? stored_this_way("TGA") : "";
}

} // namespace rs::discovery
