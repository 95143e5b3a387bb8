#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace rs::render {

// The whole number nearest to `value`, halves away from zero; at least 1 (also for not-a-number)
// and saturating at the largest unsigned 64-bit value.
inline std::uint64_t nearest_count(double value) {
    const double rounded = std::round(value);
    if (std::isnan(rounded) || rounded < 1.0) {
        return 1;
    }
    // The largest double below 2^64; anything above it does not fit.
    constexpr double LARGEST_FITTING = 18446744073709549568.0;
    if (rounded > LARGEST_FITTING) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(rounded);
}

} // namespace rs::render
