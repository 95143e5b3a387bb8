#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "spherical/box_reader.h"
#include "spherical/sample_entry_path.h"

namespace rs::spherical {

// Inserts `insertion` at `position` of the index and grows the first `depth` boxes of `path`
// (outermost first) by its length. On failure the index is left as it was.
Status insert_in_box(std::vector<std::uint8_t>& index, std::uint64_t position, ByteView insertion,
                     const SampleEntryPath& path, std::size_t depth);

// A box whose stored size is 0 runs to the end of its container and has no size to grow.
bool has_open_size(ByteView index, const BoxSpan& box);

} // namespace rs::spherical
