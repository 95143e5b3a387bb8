#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace rs::discovery {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// The pixel size of a PNG, JPEG, TIFF or TGA picture, the format chosen by the file's extension
// in any letter case. Only the header is read. A failure carries a short text meant to follow
// "Couldn't read shot_0001.png: ".
Result<PictureSize> picture_size(const std::filesystem::path& path);

} // namespace rs::discovery
