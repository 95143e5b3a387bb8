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
        // A picture the app cannot use is refused here, also one the encoder fails on: in a
        // sequence the encoder passes over a frame it cannot decode and shows another in its
        // place. One whose header cannot be read is left to the encoder, whose reason the render
        // reports.
        if (header && !header->refusal.empty()) {
            return fail(unusable_frame_message(platform::file_name_text(frame), header->refusal));
        }
        turns.palette_alpha = turns.palette_alpha || (header && header->palette_alpha);
        turns.orientations.push_back(header ? header->orientation : discovery::UPRIGHT);
    }
    turns.present = std::move(*present);
    return std::optional<FrameTurns>(std::move(turns));
}

} // namespace rs::render
