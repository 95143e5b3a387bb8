#pragma once

#include <cstdint>

namespace rs::render {

// The encoders take pictures of even width and height only: an odd side of the requested size
// grows by one pixel.
inline std::uint32_t even_side(std::uint32_t side) {
    return side + (side % 2);
}

} // namespace rs::render
