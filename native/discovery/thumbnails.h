#pragma once

#include <filesystem>

namespace rs {

// "rlsmith-{pid}-thumbs" in the system temporary folder; holds thumbnails until the window closes.
std::filesystem::path thumbnail_folder();

} // namespace rs
