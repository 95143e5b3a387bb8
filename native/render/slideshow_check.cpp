/*
 * Goes through one slideshow shot's pictures in order and reports progress for each. It reads each
 * picture's header and builds a ShotPicture with its start tick, orientation, format and palette
 * flag for the lists made later. The cancel flag is taken before each picture. A header that names
 * a refusal, or a path that is not an ordinary file, ends the render.
 */
#include "render/slideshow_check.h"

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "discovery/picture_file.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "render/input_messages.h"
#include "render/render_events.h"

using rs::discovery::PictureHeader;
using rs::records::json_string;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// "Preparing picture 3 of 12…"
void emit_picture_stage(RenderJob& job, const PictureStages& stages) {
    emit_event(*job.app, "render-stage",
               json_string("Preparing picture " + std::to_string(stages.done) + " of " +
                           std::to_string(stages.total) + "\u2026"));
}

} // namespace

std::optional<EarlyEnd> check_slideshow(RenderJob& job, std::size_t index, PictureStages& stages,
                                        const ListClock& clock,
                                        std::vector<ShotPicture>& pictures) {
    const SequenceInfo& cell = job.options.cells[index];
    const std::uint64_t hold_ms = hold_milliseconds(cell.hold);
    for (std::size_t number = 0; number < cell.files.size(); ++number) {
        const std::string& picture = cell.files[number];
        // Because exchange clears the flag as it reads it, the cancel is reported by this end
        // alone.
        if (job.state->cancel.exchange(false)) {
            return cancelled_end();
        }
        // The count rises before the event is sent, so the first picture reads as "1 of" the
        // total.
        ++stages.done;
        emit_picture_stage(job, stages);
        Result<PictureHeader> header = discovery::read_picture_header(picture);
        // Only a header that was read and names a refusal ends the render; a failed header read
        // goes on.
        if (header && !header->refusal.empty()) {
            return error_end(unusable_picture_message(platform::file_name_text(fs::path(picture)),
                                                      header->refusal));
        }
        if (platform::is_other_than_file(picture)) {
            return error_end(not_a_file_message(picture));
        }
        // Without a header, the picture stands upright with no palette alpha. A format that cannot
        // be told from the file falls back to Png.
        pictures.push_back(
            {slideshow_tick(number, hold_ms, clock), fs::path(picture),
             header ? header->orientation : discovery::UPRIGHT,
             discovery::picture_format_in(picture).value_or(discovery::PictureFormat::Png),
             header && header->palette_alpha});
    }
    return std::nullopt;
}

} // namespace rs::render
