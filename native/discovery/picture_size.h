#pragma once

#include <filesystem>

#include "base/result.h"
#include "discovery/picture_header.h"

namespace rs::discovery {

// The header of a PNG, JPEG, TIFF or TGA picture, the format chosen by the file's extension in
// any letter case. Only the first bytes that hold the size, the orientation and the palette's
// transparency are read, within a fixed bound of bytes and memory whatever the file holds after
// them. A failure carries a short text meant to follow "Couldn't read shot_0001.png: "; so does
// a refusal.
Result<PictureHeader> read_picture_header(const std::filesystem::path& path);

// The size of a picture as it is meant to be seen; a picture the app cannot use fails with the
// refusal (see read_picture_header).
Result<PictureSize> picture_size(const std::filesystem::path& path);

} // namespace rs::discovery
