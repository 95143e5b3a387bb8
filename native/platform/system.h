#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace rs::platform {

// The running executable's full path; a failure carries the system's text.
Result<std::filesystem::path> executable_path();

// The path of `name` in the running executable's folder, whether or not anything stands there.
// A failure carries the system's text, or "Can't locate app folder".
Result<std::filesystem::path> beside_executable(std::string_view name);

// The current process id.
unsigned long process_id();

// The system temporary folder.
std::filesystem::path temp_dir();

// The longest file name, in bytes, that the file system of `folder` takes; 255 when the system
// cannot say.
std::size_t name_max(const std::filesystem::path& folder);

// Whether an entry stands at `path` (links followed) that is not a regular file: a folder, a
// named pipe, a device or a socket. A path that does not exist is not one.
bool is_other_than_file(const std::filesystem::path& path);

// A path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD. Never fails.
std::string path_text(const std::filesystem::path& path);

} // namespace rs::platform
