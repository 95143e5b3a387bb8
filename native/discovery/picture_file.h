#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"
#include "discovery/picture_type.h"
#include "platform/open_file.h"

namespace rs::discovery {

// The picture format a path's extension (in any letter case) names; nothing for any other name.
std::optional<PictureFormat> picture_format_of(const std::filesystem::path& path);

// The picture format a file holds, as the encoder's picture readers tell it: by the signature its
// first bytes show (PNG, JPEG, TIFF), else by the extension its name has (TGA has no signature). A
// photo saved under another format's extension is thereby read by its own decoder. Nothing when
// neither tells, or the file cannot be read.
std::optional<PictureFormat> picture_format_in(const std::filesystem::path& path);

// A picture file open for reading, and what stands at its path.
struct PictureFile {
    PictureFormat format;
    platform::OpenFile file;
    platform::OpenFileInfo info;
};

// Opens the picture at `path` for reading without waiting, so that a named pipe with a picture's
// name cannot hold the caller up; reads wait as usual once it is known to be a regular file.
// Fails with "not a PNG, JPEG, TIFF or TGA file name" or the system's text. Whether anything but
// a regular file may be read is the caller's to say, by `info.kind`.
Result<PictureFile> open_picture_file(const std::filesystem::path& path);

} // namespace rs::discovery
