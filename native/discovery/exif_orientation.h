#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/result.h"
#include "discovery/picture_orientation.h"

namespace rs::discovery {

// The orientation an EXIF block gives a picture, read as the encoder's JPEG decoder reads it, so
// that the app turns a picture exactly when the encoder would. `block` is what follows the
// "Exif" mark and its two padding bytes in an APP1 segment: a TIFF header and its directories.
//
// The decoder reads the first directory and the EXIF, GPS and interoperability directories it
// points to (two levels down at most), in the order the entries stand, and every orientation
// entry it meets replaces the one before: the last one counts. An entry of any integer type
// (BYTE, SBYTE, UNDEFINED, SHORT, SSHORT, LONG, SLONG) or a DOUBLE counts with one value; an
// ASCII entry counts with a number written in C's decimal, octal or hexadecimal form. A value
// from 1 to 8 is that orientation; any other value, several values or a fraction still replaces
// the entry before it and shows the picture as stored (upright).
//
// Nothing when the block holds no orientation entry (a picture's later EXIF block then keeps the
// earlier one's). Fails with a short text when the directories point to far more entries than
// any camera writes: a walk that takes the decoder itself seconds or hours.
Result<std::optional<Orientation>> exif_orientation(std::span<const unsigned char> block);

// The most directory entries one block may make the reader visit.
inline constexpr std::size_t EXIF_ENTRY_LIMIT = std::size_t{1} << 16;

} // namespace rs::discovery
