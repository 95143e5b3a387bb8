#include "render/encoder_monitor.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system.h"
#include "platform/utf8_text.h"
#include "records/records.h"
#include "render/damaged_frames.h"
#include "render/encoder_output.h"
#include "render/encoder_slot.h"
#include "render/missing_stream.h"
#include "render/render_end.h"
#include "render/render_events.h"
#include "render/short_video.h"
#include "render/stop_check.h"
#include "spherical/spherical_tag.h"

using rs::records::json_string;
using rs::records::RenderProgress;
using rs::records::to_json_text;
using rs::spherical::tag_spherical_file;

namespace rs::render {

namespace {

// What the error-output reader thread hands back.
struct ErrorOutput {
    std::string text;
};

// Drains the encoder's error output on a thread of its own while the progress is read. Without a
// reader the error output could fill up and stall the encoder: then the encoder is stopped, the
// text says why the video was not made, and the thread answered is not joinable.
std::thread read_error_output(RenderState& state, platform::PipeReader errors,
                              ErrorOutput& error_output) {
    try {
        return std::thread(
            [&error_output](platform::PipeReader pipe) {
                error_output.text = read_pipe_text(std::move(pipe));
            },
            std::move(errors));
    } catch (const std::system_error& failure) {
        error_output.text =
            "Couldn't follow the encoder: " + platform::os_error_text(failure.code().value());
        std::lock_guard lock(state.child_mutex);
        if (state.child) {
            (void)state.child->terminate();
        }
        return {};
    }
}

// Reads the encoder's progress to its end, emitting "render-progress" for each frame count, and
// answers the frames written as its latest progress block says; its last block (the one ending
// "progress=end") counts the whole video.
std::uint64_t follow_progress(AppHandle& app, platform::PipeReader& progress, std::uint64_t total) {
    std::uint64_t written = 0;
    LineReader lines(progress);
    std::string line;
    // After a line that is not text no more progress is reported, but the output is still
    // drained to its end: the encoder must never stall on a full pipe while the wait for it
    // holds the slot's lock, or a cancel request would hang with it.
    bool following = true;
    while (lines.next(line) == LineReader::Next::Line) {
        if (!following) {
            continue;
        }
        if (!platform::is_utf8(line)) {
            following = false;
            continue;
        }
        if (auto frame = progress_frame(line)) {
            written = *frame;
            emit_event(app, "render-progress", to_json_text(RenderProgress{*frame, total}));
        }
    }
    return written;
}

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

// The final event of a render whose final run has ended.
FinalEvent event_after_run(RenderJob& job, const EncoderRun& run, bool succeeded,
                           std::uint64_t written, const std::string& error_text) {
    const RunFaults faults = find_run_faults(job, run, succeeded, written, error_text);
    if (job.state->cancel.exchange(false)) {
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

} // namespace

void monitor_encoder(RenderJob& job, platform::ChildProcess encoder, const EncoderRun& run) {
    RenderState& state = *job.state;
    platform::PipeReader progress = encoder.take_stdout();
    platform::PipeReader errors = encoder.take_stderr();

    put_in_slot(state, std::move(encoder), PendingCancel::EndsIt);

    ErrorOutput error_output;
    std::thread reader = read_error_output(state, std::move(errors), error_output);
    std::uint64_t written = 0;
    if (reader.joinable()) {
        written = follow_progress(*job.app, progress, run.frames);
    }
    progress.close();

    const bool succeeded = reap_slot(state);
    if (reader.joinable()) {
        reader.join();
    }

    end_render(job,
               [&]() { return event_after_run(job, run, succeeded, written, error_output.text); });
}

} // namespace rs::render
