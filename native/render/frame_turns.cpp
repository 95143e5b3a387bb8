#include "render/frame_turns.h"

#include <filesystem>

#include "discovery/frame_name.h"
#include "platform/path_parts.h"
#include "render/concat_list.h"
#include "render/input_messages.h"

using rs::discovery::PictureHeader;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// Headers read between two stop checks.
constexpr std::size_t STOP_CHECK_EVERY = 256;

} // namespace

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
    turns.orientations.reserve(present->size());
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
            return fail(unusable_frame_message(platform::file_name_text(frame), header->refusal));
        }
        const bool told = header && header->refusal.empty();
        turns.orientations.push_back(told ? header->orientation : discovery::UPRIGHT);
    }
    turns.present = std::move(*present);
    return std::optional<FrameTurns>(std::move(turns));
}

} // namespace rs::render
