#pragma once

#include <cstdint>
#include <string>

namespace rs::discovery {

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

// The encoder's filters that show a picture stored in `orientation` as it is meant to be seen,
// joined by commas; empty for an upright picture. The encoder's own turning by a picture's tag
// is left off wherever these are used: it follows only the first frame of a sequence.
std::string upright_filter(Orientation orientation);

// The filters that undo upright_filter of the same orientation.
std::string turned_back_filter(Orientation orientation);

} // namespace rs::discovery
