/*
 * Runs the render's checks in a fixed order, each returning an early end at the first failure. It
 * first makes the partial file and moves it into the job. It then checks clips, soundtrack, frame
 * widths and frame count. Last, it walks each sequence's folder for frames that are not ordinary
 * files, reading the cancel flag without clearing it.
 */
#include "render/request_checks.h"

#include <string>
#include <utility>

#include "discovery/frame_name.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "render/frame_limit.h"
#include "render/input_messages.h"
#include "render/sequence_frames.h"

using rs::discovery::MAX_FRAME_PAD;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {

std::optional<EarlyEnd> validate_request(RenderJob& job) {
    Result<PartialFile> partial = PartialFile::create(job.partial_path, job.output_path);
    if (!partial) {
        return error_end(partial.error());
    }
    // From here the job holds the partial file, so every early end below leaves it in the job's
    // hands.
    job.partial.emplace(std::move(*partial));

    const RenderOptions& options = job.options;
    for (const SequenceInfo& cell : options.cells) {
        // A video shot with an empty file list passes this check; only its first file is looked
        // at.
        if (cell.mode.kind() == ShotKind::Video && !cell.files.empty() &&
            platform::is_other_than_file(cell.files.front())) {
            return error_end(not_a_file_message(cell.files.front()));
        }
    }
    // An empty soundtrack path counts as no soundtrack and is not checked.
    if (options.audio && !options.audio->empty() && platform::is_other_than_file(*options.audio)) {
        return error_end(not_a_file_message(*options.audio));
    }
    for (const SequenceInfo& cell : options.cells) {
        if (is_sequence(cell) && cell.pad > MAX_FRAME_PAD) {
            return error_end("A shot's frame numbers are more than 18 digits wide.");
        }
    }
    if (std::optional<std::string> too_many = too_many_frames(options)) {
        return error_end(std::move(*too_many));
    }
    RenderState& state = *job.state;
    const StopCheck stop = [&state] { return state.cancel.load(); };
    for (const SequenceInfo& cell : options.cells) {
        if (!is_sequence(cell)) {
            continue;
        }
        // A cancel that cuts the walk short stays pending for the survey, whose walk ends on it.
        if (std::optional<fs::path> frame = SequenceFrames(cell).first_not_a_file(stop)) {
            return error_end(not_a_file_message(platform::path_text(*frame)));
        }
    }
    return std::nullopt;
}

} // namespace rs::render
