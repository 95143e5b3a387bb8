#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "records/records.h"

namespace rs::render {

// Saving a video moves its partial file onto the output, which would replace a clip, picture,
// frame or soundtrack of the same request if the output were one of them; creating the partial
// file removes whatever stands at its path. Answers the sentence that refuses such a request,
// or nothing when neither path is a file the request reads. Files are compared as files (device
// and inode), so no spelling of a path and no link hides one; a frame counts when its folder and
// name are those of a frame of the shot's span, or when it is the same file.
std::optional<std::string> output_among_inputs(const records::RenderOptions& opts,
                                               const std::filesystem::path& output,
                                               const std::filesystem::path& partial);

} // namespace rs::render
