/*
 * Writes the lists the final run reads for a shot's pictures or for a sequence shot with gaps,
 * each as a new file in the render's temporary folder. Each list is recorded in the prepared
 * inputs only after it is written. The list text comes from picture_list_text or gap_list_text,
 * given a stop check that reads the render's cancel flag. write_list then turns an error into an
 * error end and a missing text into a cancelled end, and otherwise writes the file.
 */
#include "render/shot_lists.h"

#include <algorithm>
#include <string>

#include "platform/new_file.h"
#include "platform/system.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// Writes a list's text as the new file `list`: nothing when it was written. A cancel that cut
// the making of the text short ends the render.
std::optional<EarlyEnd> write_list(RenderJob& job, const fs::path& list,
                                   Result<std::optional<std::string>> text) {
    if (!text) {
        return error_end(text.error());
    }
    // A text with no value means the builder's stop check answered true. The flag is cleared here
    // because this end reports the cancel.
    if (!text->has_value()) {
        job.state->cancel.exchange(false);
        return cancelled_end();
    }
    if (Status written = platform::write_new_file(list, **text); !written) {
        return error_end("Couldn't write temp file: " + written.error());
    }
    return std::nullopt;
}

// The check only loads the flag; clearing it is left to write_list.
StopCheck cancel_check(RenderJob& job) {
    RenderState& state = *job.state;
    return [&state] { return state.cancel.load(); };
}

} // namespace

std::optional<EarlyEnd> write_class_lists(RenderJob& job, std::size_t index,
                                          const std::vector<ShotPicture>& pictures,
                                          std::uint64_t end_tick, const ListClock& clock,
                                          PreparedInputs& prepared) {
    const StopCheck stop = cancel_check(job);
    std::vector<ClassInput>& inputs = prepared.picture_classes[index];
    const std::vector<PictureClass> classes = picture_classes(pictures);
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const PictureClass& picture_class = classes[c];
        const std::vector<ListEntry> entries = class_entries(pictures, picture_class);
        // Each class needs at least one member here. The test is true when the class holds the
        // shot's last picture: members {1, 4} of five pictures give 4 + 1 == 5.
        const bool holds_last = picture_class.members.back() + 1 == pictures.size();
        // The name carries both the shot and the class index, so shot 2, class 0 gives
        // "pictures2-0.txt" and no two lists of one render share a name.
        const fs::path list = job.temp_folder / ("pictures" + std::to_string(index) + "-" +
                                                 std::to_string(c) + ".txt");
        if (auto end = write_list(job, list,
                                  picture_list_text(entries, end_tick,
                                                    holds_last ? ListEnd::LastPictureNamedAgain
                                                               : ListEnd::LastPictureOnce,
                                                    clock, stop))) {
            return end;
        }
        // A class is marked when any one of its members has palette alpha.
        const bool palette_alpha =
            std::any_of(picture_class.members.begin(), picture_class.members.end(),
                        [&](std::size_t member) { return pictures[member].palette_alpha; });
        // The list starts at its first entry's tick, converted to microseconds by the clock.
        inputs.push_back({list, picture_class.orientation, clock.microseconds(entries.front().tick),
                          picture_class.format, palette_alpha});
    }
    return std::nullopt;
}

std::optional<EarlyEnd> write_gap_list(RenderJob& job, std::size_t index, const fs::path& folder,
                                       const std::vector<std::uint64_t>& present,
                                       const ListClock& clock, PreparedInputs& prepared) {
    // The shot is copied, so pointing its folder at `folder` leaves the job's own options
    // unchanged.
    SequenceInfo listed = job.options.cells[index];
    listed.dir = platform::path_text(folder);
    const fs::path list = job.temp_folder / ("gaps" + std::to_string(index) + ".txt");
    if (auto end =
            write_list(job, list, gap_list_text(listed, clock, present, cancel_check(job)))) {
        return end;
    }
    // Recorded only after the file is written, so an early end leaves no entry for this shot.
    prepared.gap_lists[index] = list;
    return std::nullopt;
}

} // namespace rs::render
