#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace rs::discovery {

// The encoder's file name beside the application's executable.
inline constexpr const char* ENCODER_FILE_NAME = "ffmpeg";

// How long the window waits for an encoder run it needs an answer from (describing a clip or a
// soundtrack, a thumbnail) before it ends the run. These runs read a file's header or one
// picture, which takes well under a second even from a slow disk; a run that is still going
// after this long is stuck (on a pipe posing as a file, a stalled network share) and would
// freeze the window.
inline constexpr std::chrono::milliseconds ENCODER_WAIT_LIMIT = std::chrono::seconds(30);

// The encoder's path beside the running executable, or why there is none. Looked up afresh for
// every run, so a missing encoder is noticed at the next use.
Result<std::filesystem::path> find_encoder();

} // namespace rs::discovery
