#pragma once

#include <filesystem>

#include "base/result.h"

namespace rs::discovery {

// Whether a PNG, JPEG, TIFF or TGA file (the format chosen by its extension, as the encoder's
// numbered-picture reader chooses it) holds its whole picture: every row is decoded and thrown
// away, one row or strip at a time. A file cut short, damaged picture data and a file that is no
// picture of its format fail, with a short text meant to follow "Couldn't read f_0001.png: ". A
// JPEG whose picture data is all there passes even without its end marker, as the encoder then
// shows the picture whole; one that runs out of data midway fails, although the encoder would
// show its missing part grey.
Status read_whole_picture(const std::filesystem::path& path);

} // namespace rs::discovery
