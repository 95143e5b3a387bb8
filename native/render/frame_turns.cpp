#include "render/frame_turns.h"

#include <filesystem>

#include "discovery/frame_name.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "render/concat_list.h"

using rs::discovery::Orientation;
using rs::discovery::PictureHeader;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// Headers read between two stop checks.
constexpr std::size_t STOP_CHECK_EVERY = 256;

} // namespace

std::string unusable_picture_message(const std::string& name, const std::string& reason) {
    return "Couldn't use the picture \"" + name + "\":\n" + reason;
}

Result<std::optional<FrameTurns>> read_frame_turns(const SequenceInfo& cell,
                                                   const StopCheck& stop) {
    FrameTurns turns;
    const fs::path dir = cell.dir.empty() ? fs::path(".") : fs::path(cell.dir);
    if (!discovery::may_carry_orientation(
            dir / discovery::frame_file_name(cell.prefix, cell.start, cell.pad, cell.ext))) {
        return std::optional<FrameTurns>(std::move(turns));
    }
    std::optional<std::vector<std::uint64_t>> present = listed_frames(cell, stop);
    if (!present) {
        return std::optional<FrameTurns>();
    }
    std::vector<Orientation> orientations;
    orientations.reserve(present->size());
    std::optional<PictureHeader> first;
    bool alike = true;
    for (std::size_t i = 0; i < present->size(); ++i) {
        if ((i + 1) % STOP_CHECK_EVERY == 0 && stop()) {
            return std::optional<FrameTurns>();
        }
        const fs::path frame =
            dir / discovery::frame_file_name(cell.prefix, (*present)[i], cell.pad, cell.ext);
        Result<PictureHeader> header = discovery::read_picture_header(frame);
        // A picture the encoder would show wrongly is refused here; one it fails on, or whose
        // header cannot be read, is left to the encoder, whose reason the render reports.
        if (header && !header->refusal.empty() && !header->encoder_fails) {
            return fail(unusable_picture_message(platform::file_name_text(frame), header->refusal));
        }
        if (!header || !header->refusal.empty()) {
            orientations.push_back(discovery::UPRIGHT);
            alike = false;
            continue;
        }
        orientations.push_back(header->orientation);
        if (!first) {
            first = std::move(*header);
        } else if (header->orientation != first->orientation ||
                   !(header->stored == first->stored) || header->layout != first->layout) {
            alike = false;
        }
    }
    if (alike && first) {
        turns.common = first->orientation;
    } else {
        for (std::size_t i = 0; i < present->size(); ++i) {
            if (orientations[i] != discovery::UPRIGHT) {
                turns.others.emplace_back((*present)[i], orientations[i]);
            }
        }
    }
    turns.present = std::move(*present);
    return std::optional<FrameTurns>(std::move(turns));
}

} // namespace rs::render
