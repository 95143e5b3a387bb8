#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"

namespace rs::spherical {

enum class Tagging { NoVideoTrack, Tagged };

// Adds the 360° boxes to the first video track of a movie index held in memory (exactly the
// `moov` box). `Tagged` also when both boxes were already there; `NoVideoTrack` leaves the bytes
// as they were. On an error the bytes must be discarded.
Result<Tagging> tag_moov(std::vector<std::uint8_t>& index);

} // namespace rs::spherical
