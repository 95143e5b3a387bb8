#pragma once

#include <cstdint>
#include <string>

#include "discovery/picture_orientation.h"

namespace rs::discovery {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// What the header of a picture says: its stored pixel size, its orientation (always upright for
// PNG and TGA, which the encoder shows as stored), and why the app cannot use the picture when
// the encoder shows pictures stored its way wrongly or not at all (empty when it can).
struct PictureHeader {
    PictureSize stored;
    Orientation orientation = UPRIGHT;
    std::string refusal;
    // What decides the pixel form the encoder decodes the picture to (JPEG: the components and
    // their sampling; TIFF: the layout of the samples), as one number: pictures of equal numbers
    // of one format decode alike.
    std::uint64_t layout = 0;
    // Whether the picture may keep transparency in its palette: a paletted PNG with a tRNS chunk,
    // a colour-mapped TGA whose map has an alpha channel. The encoder decodes such a picture to
    // palette entries, and its conversion to RGB drops their transparency (the colours hidden
    // there show): it is made RGBA before anything else.
    bool palette_alpha = false;

    // The size as the picture is meant to be seen.
    PictureSize shown() const {
        return turns_sideways(orientation) ? PictureSize{stored.height, stored.width} : stored;
    }
};

// Why a header is not read, meant to follow "Couldn't read f_0001.png: ": reading it would take
// more bytes or memory than any picture's header needs.
inline constexpr const char* HEADER_TOO_LARGE = "its header is too large for a picture";

} // namespace rs::discovery
