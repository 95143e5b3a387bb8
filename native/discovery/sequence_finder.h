#pragma once

#include <filesystem>

#include "app/records.h"
#include "base/result.h"

namespace rs {

// The numbered sequence of a dropped folder (its largest name group) or of a dropped frame (the
// frame's own group in its folder), or the message that says why there is none. Lists the folder
// once and reads only the first and the last frame's header.
Result<SequenceInfo> find_sequence(const std::filesystem::path& dropped);

} // namespace rs
