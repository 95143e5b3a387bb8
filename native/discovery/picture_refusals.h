#pragma once

#include <cstdint>
#include <string>

#include <tiff.h>

#include "discovery/picture_header.h"

namespace rs::discovery {

// Which pictures the app refuses although their headers read, and why: the encoder shows
// pictures stored these ways wrongly or not at all. The format readers describe what they read
// and ask here; every refusal is a short text meant to follow "Couldn't read f_0001.png: ", and
// an empty text means the picture may be used.

// Why a picture beyond the encoder's size bound cannot be used.
inline constexpr const char* TOO_MANY_PIXELS = "the picture is larger than the app can use";

// The encoder's own bound on a picture's size: rows of eight bytes a pixel plus a margin, and as
// many rows plus a margin, must stay below 2^31 bytes. A larger picture never decodes, so no
// reader needs more of it than its header.
bool too_many_pixels(PictureSize size);

// How a JPEG's colours are stored, as its markers and the names of its components tell.
struct JpegColours {
    int components = 0;
    // The first three components are named R, G and B.
    bool named_rgb = false;
    // An Adobe marker says the colours are stored untransformed, as RGB.
    bool marked_rgb = false;
    // The first three components are sampled alike.
    bool sampled_alike = true;
    // The JPEG library takes the picture for RGB.
    bool read_as_rgb = false;
};

std::string jpeg_refusal(const JpegColours& colours);

// The large TIFF form, whose header the encoder does not read at all.
inline constexpr const char* BIGTIFF_REFUSAL = "the app can't use BigTIFF pictures";

// How the pixels of a TIFF picture are laid out, as far as the encoder cares.
struct TiffLayout {
    std::uint16_t photometric = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t ink_set = INKSET_CMYK;
    bool tiled = false;
    bool rows_per_strip_given = true;
};

std::string tiff_refusal(const TiffLayout& layout);

// A TGA picture of `depth` bits a pixel; a colour-mapped one holds indices of that many bits.
std::string tga_refusal(bool colour_mapped, unsigned depth);

} // namespace rs::discovery
