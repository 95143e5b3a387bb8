#include "render/run_outcome.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "records/records.h"
#include "render/damaged_frames.h"
#include "render/encoder_output.h"
#include "render/missing_stream.h"
#include "render/short_video.h"
#include "render/stop_check.h"
#include "spherical/spherical_tag.h"

using rs::records::json_string;
using rs::spherical::tag_spherical_file;

namespace rs::render {

namespace {

// What the finished run's error output and the shots' files tell of a video that must not be
// saved, in the person's words.
struct RunFaults {
    // An input without the stream its description promised.
    std::optional<std::string> missing_stream;
    // A run that ended with success but wrote fewer frames than asked for.
    std::optional<std::string> short_video;
    // A frame the encoder could not read: with every frame written another stood in for it, or
    // the run failed on it.
    std::optional<std::string> damaged_frame;
    // A slideshow's picture the encoder could not read.
    std::optional<std::string> damaged_picture;
};

// Looks for the faults of a finished run, reading the shots' files where the error output does not
// tell enough. It runs before the final event's cancel check, so a cancel meanwhile ends it too.
RunFaults find_run_faults(const RenderJob& job, const EncoderRun& run, bool succeeded,
                          std::uint64_t written, const std::string& error_text) {
    const std::uint64_t total = run.frames;
    RenderState& state = *job.state;
    const StopCheck stop = [&state] { return state.cancel.load(); };
    RunFaults faults;
    // An encoder that met a picture it could not read may still end with success, with a
    // shorter video than asked for: that is a failure the person must hear about.
    if (succeeded && written != total && !state.cancel.load()) {
        std::optional<std::string> picture = named_unreadable_file(error_text);
        if (!picture) {
            picture = first_unreadable_frame(job.options, stop);
        }
        if (!picture) {
            picture = first_damaged_frame(
                job.options, doubted_shots(job.options, run.input_shots, error_text), stop);
        }
        faults.short_video = short_video_message(written, total, picture, error_text);
    }
    if (!succeeded && !state.cancel.load()) {
        faults.missing_stream = missing_stream_message(job.options, error_text, stop);
    }
    // A slideshow's picture the encoder could not read fails the run or leaves its time to
    // another picture, or to nothing; either way that picture is the one to name. A clean run
    // writes no error output, and then no picture is read again.
    if (!faults.missing_stream && !error_text.empty() && !state.cancel.load()) {
        faults.damaged_picture =
            damaged_picture_error(job.options, run.input_shots, error_text, stop);
    }
    if ((!succeeded || written == total) && !faults.missing_stream && !state.cancel.load()) {
        faults.damaged_frame = damaged_frame_error(job.options, run.input_shots, error_text, stop);
    }
    return faults;
}

// Tags the finished video as 360° when asked and moves it onto the output: "render-done" with
// its path, or "render-error" with why it could not be saved.
FinalEvent save_video(RenderJob& job) {
    if (job.options.spherical) {
        // Through the render's own descriptor: whatever has taken the partial file's name
        // since, the tagging edits the file the encoder wrote.
        if (Status tagged = tag_spherical_file(job.partial->reopen_path()); !tagged) {
            return {"render-error", json_string(tagged.error())};
        }
    }
    // Whatever the move's outcome, the render lets go of the partial file here: a failed move
    // removes it itself, and a file that was replaced is not the render's to remove.
    Status saved = job.partial->save_as(job.output_path);
    job.partial.reset();
    if (!saved) {
        return {"render-error", json_string(saved.error())};
    }
    return {"render-done", json_string(platform::path_text(job.output_path))};
}

} // namespace

FinalEvent event_after_run(RenderJob& job, const EncoderRun& run, const RunEnd& ended) {
    const bool succeeded = ended.succeeded;
    const std::string& error_text = ended.error_text;
    const RunFaults faults = find_run_faults(job, run, succeeded, ended.written, error_text);
    if (take_cancel(*job.state)) {
        return {"render-cancelled", "null"};
    }
    if (faults.missing_stream) {
        return {"render-error", json_string(*faults.missing_stream)};
    }
    if (faults.damaged_picture) {
        return {"render-error", json_string(*faults.damaged_picture)};
    }
    if (faults.damaged_frame) {
        return {"render-error", json_string(*faults.damaged_frame)};
    }
    if (!succeeded) {
        return {
            "render-error",
            json_string(refused_input_message(error_text).value_or(error_reason(error_text, 700)))};
    }
    if (faults.short_video) {
        return {"render-error", json_string(*faults.short_video)};
    }
    return save_video(job);
}

} // namespace rs::render
