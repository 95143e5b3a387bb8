#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace rs::discovery {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// How a picture's pixels are stored against how it is meant to be seen, by the values of the
// EXIF and TIFF orientation tag: 1 upright, 2 mirrored left to right, 3 upside down, 4 mirrored
// top to bottom, 5 mirrored along the falling diagonal, 6 turned a quarter anticlockwise (to be
// turned clockwise), 7 mirrored along the rising diagonal, 8 turned a quarter clockwise. Any
// other value a file holds counts as 1, as the encoder counts it.
using Orientation = std::uint8_t;
inline constexpr Orientation UPRIGHT = 1;

// True when showing the picture swaps its width and height.
inline bool turns_sideways(Orientation orientation) {
    return orientation >= 5 && orientation <= 8;
}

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

// The header of a PNG, JPEG, TIFF or TGA picture, the format chosen by the file's extension in
// any letter case. Only the first bytes that hold the size, the orientation and the palette's
// transparency are read, within a fixed bound of bytes and memory whatever the file holds after
// them. A failure carries a
// short text meant to follow "Couldn't read shot_0001.png: "; so does a refusal.
Result<PictureHeader> read_picture_header(const std::filesystem::path& path);

// The size of a picture as it is meant to be seen; a picture the app cannot use fails with the
// refusal (see read_picture_header).
Result<PictureSize> picture_size(const std::filesystem::path& path);

} // namespace rs::discovery
