#include "render/preparation_steps.h"

#include <string>
#include <system_error>

#include "platform/new_file.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "render/concat_list.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// Writes a list's text as the new file `list`: nothing when it was written. A cancel that cut
// the making of the text short ends the render.
std::optional<EarlyEnd> write_list(const fs::path& list, Result<std::optional<std::string>> text) {
    if (!text) {
        return error_end(text.error());
    }
    if (!text->has_value()) {
        return cancelled_end();
    }
    if (Status written = platform::write_new_file(list, **text); !written) {
        return error_end("Couldn't write temp file: " + written.error());
    }
    return std::nullopt;
}

} // namespace

std::optional<EarlyEnd> carry_out(RenderJob& job, const PreparationPlan& plan) {
    RenderState& state = *job.state;
    const StopCheck stop = [&state] { return state.cancel.load(); };
    const ListClock clock{job.options.fps_num, job.options.fps_den};
    // The frames and their names stay as they are; only the folder's path is short.
    for (const FolderLink& link : plan.links) {
        std::error_code made;
        fs::create_directory_symlink(link.target, link.link, made);
        if (made) {
            return error_end("Couldn't create a temporary folder: " +
                             platform::os_error_text(made.value()));
        }
    }
    for (const PictureList& list : plan.picture_lists) {
        if (auto end = write_list(
                list.file, picture_list_text(list.entries, list.end_tick, list.end, clock, stop))) {
            return end;
        }
    }
    for (const GapList& gaps : plan.gap_lists) {
        SequenceInfo listed = job.options.cells.at(gaps.shot);
        listed.dir = platform::path_text(gaps.folder);
        if (auto end = write_list(gaps.file, gap_list_text(listed, clock, gaps.present, stop))) {
            return end;
        }
    }
    return std::nullopt;
}

} // namespace rs::render
