#include "render/render_start.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "discovery/encoder.h"
#include "discovery/frame_name.h"
#include "discovery/name_check.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/system.h"
#include "render/own_inputs.h"
#include "render/render_job.h"
#include "render/render_paths.h"
#include "render/render_thread.h"

using rs::discovery::find_encoder;
using rs::discovery::frame_file_name;
using rs::discovery::MAX_FRAME_PAD;
using rs::discovery::unusable_path_message;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// The first name of a request that the scan would have refused: the texts of a shot go into
// the encoder's lists and arguments, where a line break or a cut-off name would read other
// files than the ones the person chose.
std::optional<std::string> unusable_name(const RenderOptions& opts) {
    for (const SequenceInfo& cell : opts.cells) {
        // The folder and the name of the first frame hold every text a frame's name is made of;
        // an over-wide frame number is refused by the render itself, so it is not written out
        // here.
        const std::string frame =
            cell.dir + "/" +
            frame_file_name(cell.prefix, cell.start, std::min(cell.pad, MAX_FRAME_PAD), cell.ext);
        if (std::optional<std::string> problem = unusable_path_message(frame)) {
            return problem;
        }
        for (const std::string& file : cell.files) {
            if (std::optional<std::string> problem = unusable_path_message(file)) {
                return problem;
            }
        }
    }
    return std::nullopt;
}

} // namespace

Status start_render(AppHandle& app, RenderState& state, RenderOptions opts) {
    if (state.running.exchange(true)) {
        return fail("A render is already running.");
    }
    state.cancel.exchange(false);

    // Every refusal from here on leaves no render behind.
    auto refuse = [&state](std::string text) -> Status {
        state.running.exchange(false);
        return fail(std::move(text));
    };

    if (opts.fps_num == 0 || opts.fps_den == 0) {
        return refuse("Invalid frame rate.");
    }
    if (opts.cells.empty()) {
        return refuse("There is nothing to render.");
    }
    if (std::optional<std::string> problem = unusable_name(opts)) {
        return refuse(std::move(*problem));
    }

    fs::path output_path = opts.output;
    fs::path partial_path =
        partial_path_for(output_path, platform::name_max(output_path.parent_path()));
    // Before anything is written: the save at the end would replace the file the render reads.
    if (std::optional<std::string> problem = output_among_inputs(opts, output_path, partial_path)) {
        return refuse(std::move(*problem));
    }

    // A new folder that only this user can enter: nobody else can put a link where the render
    // writes its lists and pictures.
    fs::path temp_folder = render_temp_folder();
    if (Status made = platform::private_folder(temp_folder, platform::Contents::Empty); !made) {
        return refuse("Couldn't create a temporary folder: " + made.error());
    }

    // The thread finds the encoder again before each run; this only refuses early.
    if (auto encoder = find_encoder(); !encoder) {
        return refuse(encoder.error());
    }

    auto job = std::make_unique<RenderJob>();
    job->app = &app;
    job->state = &state;
    job->temp_folder = std::move(temp_folder);
    job->options = std::move(opts);
    job->partial_path = std::move(partial_path);
    job->output_path = std::move(output_path);
    try {
        std::thread(run_render, std::move(job)).detach();
    } catch (const std::system_error& error) {
        return refuse("Couldn't start the render: " +
                      platform::os_error_text(error.code().value()));
    }
    return Done{};
}

void cancel_render(RenderState& state) {
    if (!state.running.load()) {
        return;
    }
    state.cancel.exchange(true);
    std::lock_guard lock(state.child_mutex);
    if (state.child) {
        // The owner takes the process out and waits for it; a process that is gone is fine.
        (void)state.child->terminate();
    }
}

} // namespace rs::render
