#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace rs {

// The encoder's file name beside the application's executable.
inline constexpr const char* ENCODER_FILE_NAME = "ffmpeg";

// The encoder's path beside the running executable, or why there is none. Looked up afresh for
// every run, so a missing encoder is noticed at the next use.
Result<std::filesystem::path> find_encoder();

} // namespace rs
