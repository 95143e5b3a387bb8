#include "render/frame_survey.h"

#include <filesystem>

#include "discovery/picture_size.h"
#include "platform/path_parts.h"
#include "render/input_messages.h"
#include "render/sequence_frames.h"

using rs::discovery::PictureHeader;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

Result<std::optional<FrameSurvey>> survey_frames(const SequenceInfo& cell, const StopCheck& stop) {
    FrameSurvey frames;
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
            frames.palette_alpha = frames.palette_alpha || (header && header->palette_alpha);
            frames.present.push_back(number);
            frames.orientations.push_back(header ? header->orientation : discovery::UPRIGHT);
            return false;
        });
    if (!walked) {
        return std::optional<FrameSurvey>();
    }
    if (refused) {
        return fail(std::move(*refused));
    }
    return std::optional<FrameSurvey>(std::move(frames));
}

} // namespace rs::render
