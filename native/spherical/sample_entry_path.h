#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "spherical/box_reader.h"

namespace rs::spherical {

// The boxes from the index down to a track's first sample entry, outermost first: moov, trak,
// mdia, minf, stbl, stsd and the entry. Inserting inside a box means growing it and every box
// that holds it.
struct SampleEntryPath {
    static constexpr std::size_t DEPTH = 7;
    std::array<BoxSpan, DEPTH> boxes{};

    const BoxSpan& moov() const { return boxes[0]; }
    const BoxSpan& trak() const { return boxes[1]; }
    const BoxSpan& entry() const { return boxes[6]; }
};

// The path to the first sample entry of the `trak` box at `trak_offset` among the index's
// children, or nothing when a box of the chain is missing.
std::optional<SampleEntryPath> find_sample_entry(ByteView index, std::uint64_t trak_offset);

} // namespace rs::spherical
