#include "render/frame_turns.h"

#include <filesystem>

#include "discovery/picture_size.h"
#include "platform/path_parts.h"
#include "render/input_messages.h"
#include "render/sequence_frames.h"

using rs::discovery::PictureHeader;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

Result<std::optional<FrameTurns>> read_frame_turns(const SequenceInfo& cell,
                                                   const StopCheck& stop) {
    FrameTurns turns;
    std::optional<std::string> refused;
    const bool walked =
        SequenceFrames(cell).walk(stop, [&](std::uint64_t number, const fs::path& frame) {
            Result<PictureHeader> header = discovery::read_picture_header(frame);
            // A picture the app cannot use is refused here, also one the encoder fails on: in a
            // sequence the encoder passes over a frame it cannot decode and shows another in its
            // place. One whose header cannot be read is left to the encoder, whose reason the
            // render reports.
            if (header && !header->refusal.empty()) {
                refused = unusable_frame_message(platform::file_name_text(frame), header->refusal);
                return true;
            }
            turns.palette_alpha = turns.palette_alpha || (header && header->palette_alpha);
            turns.present.push_back(number);
            turns.orientations.push_back(header ? header->orientation : discovery::UPRIGHT);
            return false;
        });
    if (!walked) {
        return std::optional<FrameTurns>();
    }
    if (refused) {
        return fail(std::move(*refused));
    }
    return std::optional<FrameTurns>(std::move(turns));
}

} // namespace rs::render
