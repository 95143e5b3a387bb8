#include "render/render_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "discovery/encoder.h"
#include "discovery/frame_name.h"
#include "discovery/picture_check.h"
#include "discovery/picture_orientation.h"
#include "discovery/picture_type.h"
#include "platform/new_file.h"
#include "platform/path_parts.h"
#include "platform/process.h"
#include "platform/system.h"
#include "render/concat_list.h"
#include "render/encoder_args.h"
#include "render/encoder_monitor.h"
#include "render/encoder_output.h"
#include "render/encoder_slot.h"
#include "render/even_side.h"
#include "render/frame_limit.h"
#include "render/frame_turns.h"
#include "render/picture_run.h"
#include "render/prepared_inputs.h"
#include "render/render_end.h"
#include "render/render_events.h"

using rs::discovery::find_encoder;
using rs::discovery::MAX_FRAME_PAD;
using rs::discovery::PictureHeader;
using rs::discovery::read_whole_picture;
using rs::records::json_string;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// How a preparation step ends the render early.
struct EarlyEnd {
    bool cancelled = false;
    std::string message;
};

EarlyEnd error_end(std::string message) {
    return EarlyEnd{false, std::move(message)};
}
EarlyEnd cancelled_end() {
    return EarlyEnd{true, {}};
}

// The final event of an early end.
FinalEvent final_event(const EarlyEnd& end) {
    if (end.cancelled) {
        return {"render-cancelled", json_string("")};
    }
    return {"render-error", json_string(end.message)};
}

std::string not_a_file(const std::string& path) {
    return "Couldn't read \"" + platform::file_name_text(fs::path(path)) +
           "\": it's not an ordinary file.";
}

// "Preparing picture 3 of 12…": each picture the render prepares itself is one step.
void emit_picture_stage(RenderJob& job, std::uint64_t picture_number, std::uint64_t picture_total) {
    emit_event(*job.app, "render-stage",
               json_string("Preparing picture " + std::to_string(picture_number) + " of " +
                           std::to_string(picture_total) + "\u2026"));
}

// One picture, normalised by a short encoder run: a slideshow picture, or a sequence's frame
// stored in another orientation than the others. Nothing when it went well.
std::optional<EarlyEnd> prepare_picture(RenderJob& job, const PicturePlan& plan,
                                        std::uint32_t width, std::uint32_t height) {
    RenderState& state = *job.state;
    const std::string& picture = plan.picture;
    if (platform::is_other_than_file(picture)) {
        return error_end(not_a_file(picture));
    }
    const std::string graph =
        picture_graph(width, height, job.options.spherical, plan.turn, plan.palette);
    const std::vector<std::string> args =
        picture_args(picture, graph, plan.output_picture, plan.codec);

    auto encoder = find_encoder();
    if (!encoder) {
        return error_end(encoder.error());
    }
    auto started = platform::ChildProcess::spawn(*encoder, args, platform::Output::Discard,
                                                 platform::Output::Pipe);
    if (!started) {
        return error_end("Couldn't start the encoder: " + started.error());
    }
    platform::PipeReader errors = started->take_stderr();
    put_in_slot(state, std::move(*started), PendingCancel::LeavesIt);

    const std::string error_text = read_pipe_text(std::move(errors));
    const bool succeeded = reap_slot(state);

    if (state.cancel.exchange(false)) {
        return cancelled_end();
    }
    // A picture the encoder complained about may still have given a picture: the part of a JPEG
    // that was there, grey below. Such a picture is damaged, and the video must not show it.
    if (!succeeded || (!error_text.empty() && !read_whole_picture(picture))) {
        return error_end("Couldn't use the picture \"" +
                         platform::file_name_text(fs::path(picture)) + "\":\n" +
                         error_reason(error_text, 500));
    }
    return std::nullopt;
}

// Slideshow pictures are normalised several in one encoder run, which decodes, fits and writes
// each in threads of its own: one run per picture would leave all but one core idle and start the
// encoder for every picture. A batch holds at most this many pictures, and no more than the
// memory bound as far as their headers tell: about what the final run itself takes at 1080p.
constexpr std::size_t BATCH_PICTURES = 16;
constexpr std::uint64_t BATCH_BYTES = 768ULL << 20;

// What normalising one picture holds at once: the picture decoded (at most 4 bytes a pixel) and
// the frame it becomes in a few copies (about 12 bytes a pixel of the output in all). A picture
// whose header cannot be read counts as a whole batch.
std::uint64_t batch_bytes(const Result<PictureHeader>& header, std::uint32_t width,
                          std::uint32_t height) {
    if (!header) {
        return BATCH_BYTES;
    }
    const std::uint64_t bytes = 4 * std::uint64_t{header->stored.width} * header->stored.height +
                                12 * std::uint64_t{width} * height;
    return std::min(bytes, BATCH_BYTES);
}

// Consecutive pictures of a slideshow, numbered from `first` among all the render's pictures.
struct PictureBatch {
    std::vector<PicturePlan> plans;
    std::uint64_t first = 0;
    std::uint64_t bytes = 0;
};

// Normalises the pictures of a batch in one run, then empties it. A picture's stage is announced
// when its run starts: the first picture's before the run, the others' once it has ended, since
// they went with it. When that run fails or complains, each picture is run alone, so that the one
// at fault is named with its own reason; a batch of one is run alone from the start. Nothing when
// every picture was made.
std::optional<EarlyEnd> prepare_batch(RenderJob& job, PictureBatch& batch,
                                      std::uint64_t picture_total, std::uint32_t width,
                                      std::uint32_t height) {
    std::vector<PicturePlan> plans = std::move(batch.plans);
    const std::uint64_t first = batch.first;
    batch = PictureBatch{};
    if (plans.empty()) {
        return std::nullopt;
    }
    emit_picture_stage(job, first, picture_total);
    if (plans.size() > 1) {
        RenderState& state = *job.state;
        auto encoder = find_encoder();
        if (!encoder) {
            return error_end(encoder.error());
        }
        auto started = platform::ChildProcess::spawn(
            *encoder, batch_picture_args(plans, width, height, job.options.spherical),
            platform::Output::Discard, platform::Output::Pipe);
        if (!started) {
            return error_end("Couldn't start the encoder: " + started.error());
        }
        platform::PipeReader errors = started->take_stderr();
        put_in_slot(state, std::move(*started), PendingCancel::LeavesIt);
        const std::string error_text = read_pipe_text(std::move(errors));
        const bool succeeded = reap_slot(state);
        if (state.cancel.exchange(false)) {
            return cancelled_end();
        }
        const bool all_made = std::all_of(plans.begin(), plans.end(), [](const PicturePlan& plan) {
            std::error_code unknown;
            return fs::is_regular_file(plan.output_picture, unknown);
        });
        if (succeeded && error_text.empty() && all_made) {
            for (std::uint64_t number = first + 1; number < first + plans.size(); ++number) {
                emit_picture_stage(job, number, picture_total);
            }
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (i > 0) {
            emit_picture_stage(job, first + i, picture_total);
        }
        if (auto end = prepare_picture(job, plans[i], width, height)) {
            return end;
        }
    }
    return std::nullopt;
}

std::optional<EarlyEnd> prepare_slideshow(RenderJob& job, std::size_t index,
                                          PreparedInputs& prepared, std::uint64_t& picture_number,
                                          std::uint64_t picture_total, std::uint32_t width,
                                          std::uint32_t height) {
    const SequenceInfo& cell = job.options.cells[index];
    const fs::path folder = job.temp_folder / ("s" + std::to_string(index));
    std::error_code created;
    fs::create_directories(folder, created);
    if (created) {
        return error_end("Couldn't create a temporary folder: " +
                         platform::os_error_text(created.value()));
    }
    // The pictures before one that cannot be used are made first, as if each had its own run, so
    // that the first picture at fault is the one named.
    PictureBatch batch;
    std::uint64_t number_in_cell = 0;
    for (const std::string& picture : cell.files) {
        if (job.state->cancel.exchange(false)) {
            return cancelled_end();
        }
        ++picture_number;
        ++number_in_cell;
        // A picture whose header cannot be read is left to the encoder, which says why.
        Result<PictureHeader> header = discovery::read_picture_header(picture);
        const std::uint64_t bytes = batch_bytes(header, width, height);
        if (batch.plans.size() == BATCH_PICTURES || bytes > BATCH_BYTES - batch.bytes) {
            if (auto end = prepare_batch(job, batch, picture_total, width, height)) {
                return end;
            }
        }
        PictureTurn turn;
        PaletteAlpha palette = PaletteAlpha::None;
        if (header) {
            if (!header->refusal.empty()) {
                if (auto end = prepare_batch(job, batch, picture_total, width, height)) {
                    return end;
                }
                emit_picture_stage(job, picture_number, picture_total);
                return error_end(unusable_picture_message(
                    platform::file_name_text(fs::path(picture)), header->refusal));
            }
            turn.stored = header->orientation;
            palette = header->palette_alpha ? PaletteAlpha::Possible : PaletteAlpha::None;
        }
        if (platform::is_other_than_file(picture)) {
            if (auto end = prepare_batch(job, batch, picture_total, width, height)) {
                return end;
            }
            emit_picture_stage(job, picture_number, picture_total);
            return error_end(not_a_file(picture));
        }
        if (batch.plans.empty()) {
            batch.first = picture_number;
        }
        batch.plans.push_back({picture, folder / picture_file_name(number_in_cell), turn,
                               PictureCodec::Png, palette});
        batch.bytes += bytes;
    }
    if (auto end = prepare_batch(job, batch, picture_total, width, height)) {
        return end;
    }
    prepared.picture_folders[index] = folder;
    return std::nullopt;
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

PictureCodec codec_of_frames(const SequenceInfo& cell) {
    std::optional<discovery::PictureType> type = discovery::picture_type(cell.ext);
    return type && type->format == discovery::PictureFormat::Tiff ? PictureCodec::Tiff
                                                                  : PictureCodec::Jpeg;
}

// Writes shot `index`'s gap list "gaps{index}.txt" from the text `gap_list_text` made of it,
// which is nothing when a cancel ended the making.
std::optional<EarlyEnd> write_gap_list(RenderJob& job, std::size_t index, PreparedInputs& prepared,
                                       Result<std::optional<std::string>> text) {
    if (!text) {
        return error_end(text.error());
    }
    if (!text->has_value()) {
        job.state->cancel.exchange(false);
        return cancelled_end();
    }
    const fs::path list = job.temp_folder / ("gaps" + std::to_string(index) + ".txt");
    Status written = platform::write_new_file(list, **text);
    if (!written) {
        return error_end("Couldn't write temp file: " + written.error());
    }
    prepared.gap_lists[index] = list;
    return std::nullopt;
}

// Copies of the frames stored in another orientation than the sequence's common one, each made
// upright and turned back by the common one, in the folder "t{index}"; then the list that reads
// them in place of those frames.
std::optional<EarlyEnd> prepare_turned_frames(RenderJob& job, std::size_t index,
                                              const FrameTurns& turns, PreparedInputs& prepared,
                                              std::uint64_t& picture_number,
                                              std::uint64_t picture_total, std::uint32_t width,
                                              std::uint32_t height, double frame_duration) {
    const SequenceInfo& cell = job.options.cells[index];
    const fs::path folder = job.temp_folder / ("t" + std::to_string(index));
    std::error_code created;
    fs::create_directories(folder, created);
    if (created) {
        return error_end("Couldn't create a temporary folder: " +
                         platform::os_error_text(created.value()));
    }
    const PictureCodec codec = codec_of_frames(cell);
    const std::string extension = codec == PictureCodec::Tiff ? ".tif" : ".jpg";
    std::map<std::uint64_t, fs::path> replaced;
    for (const auto& [number, orientation] : turns.others) {
        if (job.state->cancel.exchange(false)) {
            return cancelled_end();
        }
        ++picture_number;
        emit_picture_stage(job, picture_number, picture_total);
        const fs::path frame = fs::path(cell.dir) /
                               discovery::frame_file_name(cell.prefix, number, cell.pad, cell.ext);
        const fs::path copy = folder / (std::to_string(number) + extension);
        const PicturePlan plan{platform::path_text(frame), copy,
                               PictureTurn{orientation, turns.common}, codec};
        if (auto end = prepare_picture(job, plan, width, height)) {
            return end;
        }
        replaced[number] = copy;
    }
    RenderState& state = *job.state;
    const StopCheck stop = [&state] { return state.cancel.load(); };
    return write_gap_list(job, index, prepared,
                          gap_list_text(cell, frame_duration, turns.present, stop, replaced));
}

// Walks the frames that exist, never every number of the shot's span, and answers a cancel
// while it walks: a folder holding only frame 1 and frame 2000000000 is two entries.
std::optional<EarlyEnd> prepare_gap_list(RenderJob& job, std::size_t index,
                                         PreparedInputs& prepared, double frame_duration) {
    RenderState& state = *job.state;
    const StopCheck stop = [&state] { return state.cancel.load(); };
    const SequenceInfo& cell = job.options.cells[index];
    std::optional<std::vector<std::uint64_t>> present = listed_frames(cell, stop);
    if (!present) {
        state.cancel.exchange(false);
        return cancelled_end();
    }
    // The list names the frames through the short link, when the shot has one.
    SequenceInfo listed = cell;
    if (auto link = prepared.frame_folders.find(index); link != prepared.frame_folders.end()) {
        listed.dir = platform::path_text(link->second);
    }
    if (auto end = write_gap_list(job, index, prepared,
                                  gap_list_text(listed, frame_duration, *present, stop))) {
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
            return error_end(not_a_file(cell.files.front()));
        }
    }
    if (options.audio && !options.audio->empty() && platform::is_other_than_file(*options.audio)) {
        return error_end(not_a_file(*options.audio));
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
            return error_end(not_a_file(platform::path_text(*frame)));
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
    const std::uint32_t width = even_side(options.out_width);
    const std::uint32_t height = even_side(options.out_height);
    const double frame_duration =
        static_cast<double>(options.fps_den) / static_cast<double>(options.fps_num);
    std::uint64_t picture_total = 0;
    for (const SequenceInfo& cell : options.cells) {
        if (cell.mode.kind() == ShotKind::Slideshow) {
            picture_total += cell.files.size();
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
    std::uint64_t picture_number = 0;
    PreparedInputs prepared;

    // Every frame's header is read before any picture run: a frame the app cannot use ends the
    // render before any work, and the count of pictures to prepare is known from the first one.
    std::map<std::size_t, FrameTurns> frame_turns;
    for (std::size_t index = 0; index < options.cells.size(); ++index) {
        const SequenceInfo& cell = options.cells[index];
        if (!is_sequence(cell)) {
            continue;
        }
        RenderState& state = *job.state;
        Result<std::optional<FrameTurns>> turns =
            read_frame_turns(cell, [&state] { return state.cancel.load(); });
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
        if ((*turns)->needed()) {
            picture_total += (*turns)->others.size();
            frame_turns.emplace(index, std::move(**turns));
        }
    }

    for (std::size_t index = 0; index < options.cells.size(); ++index) {
        const SequenceInfo& cell = options.cells[index];
        std::optional<EarlyEnd> end;
        if (cell.mode.kind() == ShotKind::Video) {
            continue;
        }
        auto turns = frame_turns.find(index);
        if (cell.mode.kind() == ShotKind::Slideshow) {
            end = prepare_slideshow(job, index, prepared, picture_number, picture_total, width,
                                    height);
        } else if (turns != frame_turns.end() && !turns->second.others.empty()) {
            end = prepare_turned_frames(job, index, turns->second, prepared, picture_number,
                                        picture_total, width, height, frame_duration);
        } else {
            end = link_frame_folder(job, index, prepared);
            if (!end && cell.missing != 0) {
                end = prepare_gap_list(job, index, prepared, frame_duration);
            }
        }
        if (end) {
            return end;
        }
        if (turns != frame_turns.end()) {
            prepared.frame_turns[index] = discovery::upright_filter(turns->second.common);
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
    monitor_encoder(job, std::move(*started), run.frames);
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
