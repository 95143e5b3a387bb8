#include "render/encoder_runner.h"

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "discovery/encoder.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/utf8_text.h"
#include "records/records.h"
#include "render/encoder_output.h"
#include "render/encoder_slot.h"
#include "render/render_events.h"

using rs::records::RenderProgress;
using rs::records::to_json_text;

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

} // namespace

Result<RunEnd> run_encoder(RenderJob& job, const EncoderRun& run) {
    auto encoder = discovery::find_encoder();
    if (!encoder) {
        return fail(encoder.error());
    }
    auto started = platform::ChildProcess::spawn(*encoder, run.args, platform::Output::Pipe,
                                                 platform::Output::Pipe, job.partial->fd());
    if (!started) {
        return fail("Couldn't start the encoder: " + started.error());
    }
    RenderState& state = *job.state;
    platform::PipeReader progress = started->take_stdout();
    platform::PipeReader errors = started->take_stderr();

    put_in_slot(state, std::move(*started));

    ErrorOutput error_output;
    std::thread reader = read_error_output(state, std::move(errors), error_output);
    RunEnd end;
    if (reader.joinable()) {
        end.written = follow_progress(*job.app, progress, run.frames);
    }
    progress.close();

    end.succeeded = reap_slot(state);
    if (reader.joinable()) {
        reader.join();
    }
    end.error_text = std::move(error_output.text);
    return end;
}

bool take_cancel(RenderState& state) {
    return state.cancel.exchange(false);
}

} // namespace rs::render
