#include "render/render_thread.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "discovery/encoder.h"
#include "discovery/frame_name.h"
#include "platform/new_file.h"
#include "platform/path_parts.h"
#include "platform/process.h"
#include "platform/system.h"
#include "render/concat_list.h"
#include "render/early_end.h"
#include "render/encoder_args.h"
#include "render/encoder_monitor.h"
#include "render/encoder_slot.h"
#include "render/frame_limit.h"
#include "render/frame_turns.h"
#include "render/input_messages.h"
#include "render/picture_classes.h"
#include "render/prepared_inputs.h"
#include "render/render_end.h"
#include "render/render_events.h"
#include "render/shot_lists.h"
#include "render/slideshow_check.h"

using rs::discovery::find_encoder;
using rs::discovery::MAX_FRAME_PAD;
using rs::records::json_string;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// The final event of an early end.
FinalEvent final_event(const EarlyEnd& end) {
    if (end.cancelled) {
        return {"render-cancelled", json_string("")};
    }
    return {"render-error", json_string(end.message)};
}

// The encoder's numbered-picture reader holds a frame's path in 1,024 bytes and cuts a longer one,
// and then finds no frame or another file.
constexpr std::size_t NUMBERED_READER_PATH = 1024;

// Whether the longest path the numbered-picture reader makes of the shot's pattern (a '%' of the
// folder and the prefix written twice) is too long for it.
bool too_deep_for_the_reader(const SequenceInfo& cell) {
    auto with_percents_doubled = [](const std::string& text) {
        return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
    };
    const std::size_t digits =
        std::max<std::size_t>({cell.pad, std::to_string(cell.end).size(), 5});
    const std::size_t longest = with_percents_doubled(cell.dir) + 1 +
                                with_percents_doubled(cell.prefix) + digits + 1 + cell.ext.size();
    return longest >= NUMBERED_READER_PATH;
}

// A sequence in a folder too deep for the numbered-picture reader is read through a link to its
// folder in the render's temporary folder, whose path is short; the frames and their names stay
// as they are.
std::optional<EarlyEnd> link_frame_folder(RenderJob& job, std::size_t index,
                                          PreparedInputs& prepared) {
    const SequenceInfo& cell = job.options.cells[index];
    if (!too_deep_for_the_reader(cell)) {
        return std::nullopt;
    }
    const fs::path link = job.temp_folder / ("frames" + std::to_string(index));
    std::error_code made;
    fs::create_directory_symlink(fs::path(cell.dir), link, made);
    if (made) {
        return error_end("Couldn't create a temporary folder: " +
                         platform::os_error_text(made.value()));
    }
    prepared.frame_folders[index] = link;
    return std::nullopt;
}

// A sequence's frames as the final run reads them: stored in several orientations, one list per
// orientation, each turned in the graph; otherwise one input, turned by the frames' common
// orientation, read through its numbered pattern or, with frames missing, its gap list.
std::optional<EarlyEnd> prepare_sequence(RenderJob& job, std::size_t index, const FrameTurns& turns,
                                         const ListClock& clock, PreparedInputs& prepared) {
    if (auto end = link_frame_folder(job, index, prepared)) {
        return end;
    }
    const SequenceInfo& cell = job.options.cells[index];
    auto link = prepared.frame_folders.find(index);
    const fs::path folder =
        link != prepared.frame_folders.end() ? link->second : fs::path(cell.dir);
    const std::vector<ShotPicture> pictures = sequence_pictures(cell, folder, turns);
    const std::vector<PictureClass> classes = picture_classes(pictures);
    if (classes.size() > 1) {
        return write_class_lists(job, index, pictures, cell.end - cell.start + 1, clock, prepared);
    }
    if (classes.front().orientation != discovery::UPRIGHT) {
        prepared.frame_turns[index] = classes.front().orientation;
    }
    if (cell.missing == 0) {
        return std::nullopt;
    }
    RenderState& state = *job.state;
    std::optional<std::vector<std::uint64_t>> present = turns.present;
    if (turns.orientations.empty()) {
        // Walks the frames that exist, never every number of the shot's span, and answers a
        // cancel while it walks: a folder holding only frame 1 and frame 2000000000 is two entries.
        present = listed_frames(cell, [&state] { return state.cancel.load(); });
    }
    if (!present) {
        state.cancel.exchange(false);
        return cancelled_end();
    }
    if (auto end = write_gap_list(job, index, folder, *present, clock, prepared)) {
        return end;
    }
    if (state.cancel.exchange(false)) {
        return cancelled_end();
    }
    return std::nullopt;
}

bool is_sequence(const SequenceInfo& cell) {
    return cell.mode.kind() == ShotKind::Sequence;
}

// The render's first step: the partial file, made by the render itself, which also shows at once
// whether the output's folder can be written. Then the clips and the soundtrack are checked to be
// regular files, since a named pipe in their place would hold the encoder.
std::optional<EarlyEnd> claim_output_and_inputs(RenderJob& job) {
    Result<PartialFile> partial = PartialFile::create(job.partial_path, job.output_path);
    if (!partial) {
        return error_end(partial.error());
    }
    job.partial.emplace(std::move(*partial));

    const RenderOptions& options = job.options;
    for (const SequenceInfo& cell : options.cells) {
        if (cell.mode.kind() == ShotKind::Video && !cell.files.empty() &&
            platform::is_other_than_file(cell.files.front())) {
            return error_end(not_a_file_message(cell.files.front()));
        }
    }
    if (options.audio && !options.audio->empty() && platform::is_other_than_file(*options.audio)) {
        return error_end(not_a_file_message(*options.audio));
    }
    return std::nullopt;
}

// Every frame the render will read must be a regular file: a named pipe in a frame's place would
// hold the encoder, and a device would feed it without end.
std::optional<EarlyEnd> check_frames_are_files(RenderJob& job) {
    RenderState& state = *job.state;
    const StopCheck stop = [&state] { return state.cancel.load(); };
    for (const SequenceInfo& cell : job.options.cells) {
        if (!is_sequence(cell)) {
            continue;
        }
        // A cancel that cuts the walk short stays pending for the steps that follow.
        if (std::optional<fs::path> frame = first_frame_not_a_file(cell, stop)) {
            return error_end(not_a_file_message(platform::path_text(*frame)));
        }
    }
    return std::nullopt;
}

// Runs the render up to the hand-over to the monitor; an early end comes back as a value.
std::optional<EarlyEnd> prepare_and_run(RenderJob& job, bool& handed_over) {
    if (auto end = claim_output_and_inputs(job)) {
        return end;
    }
    const RenderOptions& options = job.options;
    const ListClock clock{options.fps_num, options.fps_den};
    PictureStages stages;
    for (const SequenceInfo& cell : options.cells) {
        if (cell.mode.kind() == ShotKind::Slideshow) {
            stages.total += cell.files.size();
        }
        // Frame names wider than any scanner produces cannot be formatted without running out
        // of memory; such a request is refused before any work starts.
        if (is_sequence(cell) && cell.pad > MAX_FRAME_PAD) {
            return error_end("A shot's frame numbers are more than 18 digits wide.");
        }
    }
    if (std::optional<std::string> too_many = too_many_frames(options)) {
        return error_end(std::move(*too_many));
    }
    if (auto end = check_frames_are_files(job)) {
        return end;
    }
    PreparedInputs prepared;

    // Every frame's header is read before the first picture is checked, so that a frame the app
    // cannot use ends the render before any picture stage.
    std::map<std::size_t, FrameTurns> surveyed;
    for (std::size_t index = 0; index < options.cells.size(); ++index) {
        if (!is_sequence(options.cells[index])) {
            continue;
        }
        RenderState& state = *job.state;
        Result<std::optional<FrameTurns>> turns =
            read_frame_turns(options.cells[index], [&state] { return state.cancel.load(); });
        if (!turns) {
            return error_end(turns.error());
        }
        if (!turns->has_value()) {
            state.cancel.exchange(false);
            return cancelled_end();
        }
        if ((*turns)->palette_alpha) {
            prepared.palette_alpha.insert(index);
        }
        surveyed.emplace(index, std::move(**turns));
    }

    for (std::size_t index = 0; index < options.cells.size(); ++index) {
        std::optional<EarlyEnd> end;
        if (options.cells[index].mode.kind() == ShotKind::Slideshow) {
            std::vector<ShotPicture> pictures;
            end = check_slideshow(job, index, stages, clock, pictures);
            if (!end) {
                const std::uint64_t hold = hold_milliseconds(options.cells[index].hold);
                end = write_class_lists(job, index, pictures,
                                        slideshow_tick(pictures.size(), hold, clock), clock,
                                        prepared);
            }
        } else if (is_sequence(options.cells[index])) {
            end = prepare_sequence(job, index, surveyed.at(index), clock, prepared);
        }
        if (end) {
            return end;
        }
    }

    emit_event(*job.app, "render-stage", json_string("Making the video\u2026"));
    const fs::path graph_path = job.temp_folder / "graph.txt";
    // The encoder writes the partial file through the descriptor it is handed, never by its name:
    // nothing put in its place meanwhile can redirect the video.
    EncoderRun run = build_encoder_args(options, prepared, graph_path, platform::SHARED_FILE_PATH);
    if (Status written = platform::write_new_file(graph_path, run.graph); !written) {
        return error_end("Couldn't write temp file: " + written.error());
    }
    auto encoder = find_encoder();
    if (!encoder) {
        return error_end(encoder.error());
    }
    auto started = platform::ChildProcess::spawn(*encoder, run.args, platform::Output::Pipe,
                                                 platform::Output::Pipe, job.partial->fd());
    if (!started) {
        return error_end("Couldn't start the encoder: " + started.error());
    }
    handed_over = true;
    monitor_encoder(job, std::move(*started), run);
    return std::nullopt;
}

} // namespace

void run_render(std::unique_ptr<RenderJob> job) {
    // Once the monitor has the final run, it alone ends the render.
    bool handed_over = false;
    std::optional<EarlyEnd> end;
    try {
        end = prepare_and_run(*job, handed_over);
    } catch (const std::exception& error) {
        // The program must go on and the page must hear the end, whatever went wrong here.
        end = error_end(std::string("Couldn't make the video: ") + error.what());
    } catch (...) {
        end = error_end("Couldn't make the video.");
    }
    if (end && !handed_over) {
        // The slot is empty at every planned early end; after a surprise it may not be.
        clear_slot(*job->state);
        end_render(*job, [&end] { return final_event(*end); });
    }
}

} // namespace rs::render
