#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace rs::spherical {

// The largest movie index that is read into memory and tagged.
inline constexpr std::uint64_t LARGEST_TAGGED_INDEX = 0x20000000;

// Marks a freshly encoded MP4 as a stitched equirectangular 360° video by editing its movie
// index, which must be the last box. Only the top-level box headers and the index are read, and
// only the index is written back; on any failure the file is left as it was, except when writing
// the grown index itself fails.
Status tag_spherical_file(const std::filesystem::path& path);

// "Couldn't tag the video as 360°: {system error text}".
std::string tag_error(int error_number);

} // namespace rs::spherical
