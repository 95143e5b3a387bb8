/*
 * Adds the two spherical markers to the first video track of an in-memory moov box. A track counts
 * as video when the handler type in mdia/hdlr is `vide`. find_sample_entry gives the chain of
 * boxes down to its first sample entry. sv3d becomes the entry's last child and a uuid box the
 * trak's last child, and insert_in_box grows every enclosing size for each. Offsets go stale after
 * the first insertion, so the chain is found again by the trak's offset before the second.
 */
#include "spherical/moov_tagger.h"

#include <algorithm>
#include <optional>

#include "spherical/box_editor.h"
#include "spherical/box_reader.h"
#include "spherical/sample_entry_path.h"
#include "spherical/spherical_boxes.h"
#include "spherical/tag_messages.h"

namespace rs::spherical {
namespace {

// The fixed fields of a visual sample entry that come before its child boxes.
constexpr std::uint64_t VISUAL_SAMPLE_ENTRY_FIELDS = 78;

bool is_video_track(ByteView index, const BoxSpan& trak) {
    const std::vector<BoxSpan> trak_children = parse_children(index, trak);
    const BoxSpan* mdia = first_box(trak_children, "mdia");
    if (mdia == nullptr) {
        return false;
    }
    const std::vector<BoxSpan> mdia_children = parse_children(index, *mdia);
    const BoxSpan* hdlr = first_box(mdia_children, "hdlr");
    if (hdlr == nullptr) {
        return false;
    }
    // The handler type follows version, flags and the pre-defined word.
    const std::uint64_t at = hdlr->content_start() + 8;
    if (at > index.size() || index.size() - at < 4) {
        return false;
    }
    // Each byte is compared with one of the literal's four letters; its trailing zero is never
    // reached.
    return std::equal(index.begin() + static_cast<std::ptrdiff_t>(at),
                      index.begin() + static_cast<std::ptrdiff_t>(at + 4), "vide");
}

} // namespace

Result<Tagging> tag_moov(std::vector<std::uint8_t>& index) {
    // The buffer holds only the moov box, so the first top-level box is taken as moov.
    const std::vector<BoxSpan> top = parse_boxes(index, 0, index.size());
    if (top.empty()) {
        return fail(MESSAGE_INDEX_DAMAGED);
    }
    const std::vector<BoxSpan> children = parse_children(index, top.front());
    auto track = std::find_if(children.begin(), children.end(), [&](const BoxSpan& box) {
        return box.is("trak") && is_video_track(index, box);
    });
    if (track == children.end()) {
        return Tagging::NoVideoTrack;
    }
    const std::uint64_t trak_offset = track->offset;

    std::optional<SampleEntryPath> path = find_sample_entry(index, trak_offset);
    if (!path) {
        return fail(MESSAGE_NO_SAMPLE_DESCRIPTION);
    }
    // A box that runs to the end of its container has no size that could grow, and anything
    // appended to its container would fall inside it.
    if (std::any_of(path->boxes.begin(), path->boxes.end(),
                    [&](const BoxSpan& box) { return has_open_size(index, box); })) {
        return fail(MESSAGE_STRUCTURE);
    }

    const BoxSpan& entry = path->entry();
    const std::uint64_t first_child =
        std::min(entry.content_start() + VISUAL_SAMPLE_ENTRY_FIELDS, entry.end());
    if (first_box(parse_boxes(index, first_child, entry.end()), "sv3d") == nullptr) {
        const std::vector<std::uint8_t> sv3d = build_sv3d_box();
        if (Status inserted =
                insert_in_box(index, entry.end(), sv3d, *path, SampleEntryPath::DEPTH);
            !inserted) {
            return fail(inserted.error());
        }
    }

    // The trak's own offset is unchanged, because the sv3d bytes went in after its start.
    path = find_sample_entry(index, trak_offset);
    if (!path) {
        return fail(MESSAGE_TRACK_LOST);
    }
    const BoxSpan& trak = path->trak();
    if (!has_spherical_uuid(index, parse_children(index, trak))) {
        const std::vector<std::uint8_t> uuid = build_spherical_uuid_box();
        // Depth 2 grows only moov and trak, the only boxes that hold the new uuid box.
        if (Status inserted = insert_in_box(index, trak.end(), uuid, *path, 2); !inserted) {
            return fail(inserted.error());
        }
    }
    return Tagging::Tagged;
}

} // namespace rs::spherical
