#pragma once

#include <filesystem>

#include "base/result.h"
#include "records/records.h"

namespace rs::discovery {

// The numbered sequence of a dropped folder (its largest name group) or of a dropped frame (the
// frame's own group in its folder), or the message that says why there is none. Lists the folder
// once and reads only the first and the last frame's header.
Result<records::SequenceInfo> find_sequence(const std::filesystem::path& dropped);

} // namespace rs::discovery
