/*
 * Walks from the index's first top-level box to the trak at a given offset, then down mdia, minf,
 * stbl and stsd to the first sample entry, recording each box in order. Any missing link yields no
 * path.
 */
#include "spherical/sample_entry_path.h"

#include <algorithm>

namespace rs::spherical {
namespace {

// Version, flags and entry count come before the sample entries.
constexpr std::uint64_t SAMPLE_DESCRIPTION_HEADER = 8;

} // namespace

std::optional<SampleEntryPath> find_sample_entry(ByteView index, std::uint64_t trak_offset) {
    const std::vector<BoxSpan> top = parse_boxes(index, 0, index.size());
    if (top.empty()) {
        return std::nullopt;
    }
    SampleEntryPath path;
    path.boxes[0] = top.front();

    const std::vector<BoxSpan> tracks = parse_children(index, path.boxes[0]);
    auto trak = std::find_if(tracks.begin(), tracks.end(),
                             [&](const BoxSpan& box) { return box.offset == trak_offset; });
    if (trak == tracks.end()) {
        return std::nullopt;
    }
    path.boxes[1] = *trak;

    constexpr std::array<const char*, 4> CHAIN = {"mdia", "minf", "stbl", "stsd"};
    for (std::size_t i = 0; i < CHAIN.size(); ++i) {
        // Step i reads the children of boxes[i + 1] and stores the match at boxes[i + 2]. So
        // trak's children give mdia at index 2, and stbl's children give stsd at index 5.
        const std::vector<BoxSpan> children = parse_children(index, path.boxes[i + 1]);
        const BoxSpan* next = first_box(children, CHAIN[i]);
        if (next == nullptr) {
            return std::nullopt;
        }
        path.boxes[i + 2] = *next;
    }

    const BoxSpan& stsd = path.boxes[5];
    const std::vector<BoxSpan> entries =
        parse_boxes(index, stsd.content_start() + SAMPLE_DESCRIPTION_HEADER, stsd.end());
    if (entries.empty()) {
        return std::nullopt;
    }
    path.boxes[6] = entries.front();
    return path;
}

} // namespace rs::spherical
