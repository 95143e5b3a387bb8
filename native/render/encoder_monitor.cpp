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

} // namespace

void monitor_encoder(RenderJob& job, platform::ChildProcess encoder, std::uint64_t total) {
    AppHandle& app = *job.app;
    RenderState& state = *job.state;
    platform::PipeReader progress = encoder.take_stdout();
    platform::PipeReader errors = encoder.take_stderr();

    put_in_slot(state, std::move(encoder), PendingCancel::EndsIt);

    ErrorOutput error_output;
    // The frames the encoder has written, as its latest progress block says; its last block
    // (the one ending "progress=end") counts the whole video.
    std::uint64_t written = 0;
    std::thread reader;
    try {
        reader = std::thread(
            [&error_output](platform::PipeReader pipe) {
                error_output.text = read_pipe_text(std::move(pipe));
            },
            std::move(errors));
    } catch (const std::system_error& failure) {
        // Without a reader the error output could fill up and stall the encoder: stop it, and
        // let the failure text say why the video was not made.
        error_output.text =
            "Couldn't follow the encoder: " + platform::os_error_text(failure.code().value());
        std::lock_guard lock(state.child_mutex);
        if (state.child) {
            (void)state.child->terminate();
        }
    }

    if (reader.joinable()) {
        LineReader lines(progress);
        std::string line;
        // After a line that is not text no more progress is reported, but the output is still
        // drained to its end: the encoder must never stall on a full pipe while the wait below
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
    }
    progress.close();

    const bool succeeded = reap_slot(state);
    if (reader.joinable()) {
        reader.join();
    }

    end_render(job, [&]() -> FinalEvent {
        // An encoder that met a picture it could not read may still end with success, with a
        // shorter video than asked for: that is a failure the person must hear about. The
        // picture is looked for before the cancel check, so a cancel also ends this search.
        std::optional<std::string> short_video;
        const StopCheck stop = [&state] { return state.cancel.load(); };
        if (succeeded && written != total && !state.cancel.load()) {
            std::optional<std::string> picture = named_unreadable_file(error_output.text);
            if (!picture) {
                picture = first_unreadable_frame(job.options, stop);
            }
            if (!picture) {
                picture = first_damaged_frame(job.options,
                                              doubted_shots(job.options, error_output.text), stop);
            }
            short_video = short_video_message(written, total, picture, error_output.text);
        }
        // An input without the stream its description promised is named the same way.
        std::optional<std::string> missing_stream;
        if (!succeeded && !state.cancel.load()) {
            missing_stream = missing_stream_message(job.options, error_output.text, stop);
        }
        // With every frame written, a frame the encoder could not read was stood in for by
        // another.
        std::optional<std::string> damaged_frame;
        if (succeeded && written == total && !state.cancel.load()) {
            damaged_frame = damaged_frame_error(job.options, error_output.text, stop);
        }

        if (state.cancel.exchange(false)) {
            return {"render-cancelled", "null"};
        }
        if (missing_stream) {
            return {"render-error", json_string(*missing_stream)};
        }
        if (!succeeded) {
            return {"render-error",
                    json_string(refused_input_message(error_output.text)
                                    .value_or(error_reason(error_output.text, 700)))};
        }
        if (short_video) {
            return {"render-error", json_string(*short_video)};
        }
        if (damaged_frame) {
            return {"render-error", json_string(*damaged_frame)};
        }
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
    });
}

} // namespace rs::render
