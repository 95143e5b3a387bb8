/*
 * Checks a picture size against the encoder's bound, computed in 64 bits to avoid overflow.
 */
#include "discovery/picture_limits.h"

#include <cstdint>

namespace rs::discovery {

bool too_many_pixels(PictureSize size) {
    constexpr std::uint64_t LIMIT = 2147483647;
    return (std::uint64_t{size.width} * 8 + 1024) * (std::uint64_t{size.height} + 128) >= LIMIT;
}

} // namespace rs::discovery
