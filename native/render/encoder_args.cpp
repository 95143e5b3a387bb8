#include "render/encoder_args.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "discovery/input_limits.h"
#include "discovery/picture_orientation.h"
#include "discovery/picture_type.h"
#include "platform/system.h"
#include "render/concat_list.h"
#include "render/even_side.h"
#include "render/whole_count.h"

using rs::discovery::input_limits;
using rs::discovery::InputKind;
using rs::discovery::Orientation;
using rs::discovery::picture_type;
using rs::discovery::PictureFormat;
using rs::discovery::PictureType;
using rs::discovery::Transparency;
using rs::discovery::turns_sideways;
using rs::discovery::UPRIGHT;
using rs::discovery::upright_filter;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::render {
namespace {

// Sequences in these formats may carry transparency, which is blended onto black.
bool is_alpha_shot(const SequenceInfo& cell) {
    if (cell.mode.kind() != ShotKind::Sequence) {
        return false;
    }
    std::optional<PictureType> type = picture_type(cell.ext);
    return type && type->transparency == Transparency::Possible;
}

// A picture sequence keeps one graph while its frames change size and pixel format (see its input
// options), so each frame is fitted, placed on black and freed of its transparency in RGB, frame
// by frame: placed after the conversion to 4:2:0, a frame would move to an even offset. A stretched
// (360°) frame always fills the output and needs this only when it may be transparent.
bool placed_in_rgb(const RenderOptions& options, const SequenceInfo& cell) {
    return is_alpha_shot(cell) || (cell.mode.kind() == ShotKind::Sequence && !options.spherical);
}

double output_rate(const RenderOptions& options) {
    return static_cast<double>(options.fps_num) / static_cast<double>(options.fps_den);
}

// A clip's own rate when its frames are kept one for one, or nothing.
bool own_rate(const RenderOptions& options, const SequenceInfo& cell, double& rate) {
    if (options.retime || cell.fps_den == 0) {
        return false;
    }
    rate = static_cast<double>(cell.fps_num) / static_cast<double>(cell.fps_den);
    return true;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = a + b;
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

// Fixed notation with six decimals from the double's exact value, a tie going to the even digit,
// independent of the process locale (the window toolkit sets one).
std::string fixed6(double value) {
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

// Image patterns read '%' as the start of a number field, so a literal one is written twice.
std::string escape_percent(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '%') {
            escaped += '%';
        }
    }
    return escaped;
}

std::string join_path(const std::string& folder, std::string_view name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + std::string(name);
    }
    return folder + "/" + std::string(name);
}

void append(std::vector<std::string>& args, std::initializer_list<std::string_view> items) {
    for (std::string_view item : items) {
        args.emplace_back(item);
    }
}

using Option = std::pair<std::string_view, std::string_view>;

// Options with their values, one pair to a line where they are written.
void append_options(std::vector<std::string>& args, std::initializer_list<Option> options) {
    for (const auto& [name, value] : options) {
        args.emplace_back(name);
        args.emplace_back(value);
    }
}

// The file protocol and the formats of the input's kind, before every input: both are options of
// the next input alone.
void append_limits(std::vector<std::string>& args, InputKind kind) {
    for (std::string& option : input_limits(kind)) {
        args.push_back(std::move(option));
    }
}

// What one picture input of a shot reads, and so what the graph must do with its pictures.
struct InputPictures {
    // How its pictures are stored: the graph turns them upright.
    Orientation orientation = UPRIGHT;
    // Whether its pictures carry their orientation as side data, which the encoder would write
    // into the video.
    bool tagged = false;
    // Whether a picture may keep transparency in its palette.
    bool palette_alpha = false;
};

// A concat list of pictures, read unturned like every picture input. By default the encoder
// rebuilds the whole filter graph when a picture of another size or pixel format arrives, which
// restarts the shot's timing and trimming and drops or blackens frames; with the graph kept, the
// scale filter adapts to each picture.
void append_list(std::vector<std::string>& args, const std::string& list,
                 std::uint64_t offset = 0) {
    append_limits(args, InputKind::PictureList);
    append_options(args, {{"-f", "concat"}, {"-safe", "0"}, {"-reinit_filter", "0"}});
    if (offset != 0) {
        // The list's first picture starts where its class's first picture stands in the shot.
        append_options(args, {{"-itsoffset", seconds_text(offset)}});
    }
    append_options(args, {{"-i", list}});
}

// Whether pictures of a format carry their orientation, which the decoder hands on with every
// frame (JPEG, TIFF).
bool carries_orientation(PictureFormat format) {
    return format == PictureFormat::Jpeg || format == PictureFormat::Tiff;
}

// Appends the inputs a shot is read by, and answers what each one's pictures are. The encoder's
// own turning follows a picture's tag, and in a list or a numbered sequence the first picture's
// alone, so every picture input is read unturned (see input_limits) and the graph alone turns.
std::vector<InputPictures> append_input(std::vector<std::string>& args,
                                        const RenderOptions& options,
                                        const PreparedInputs& prepared, std::size_t index,
                                        const std::string& rate_text) {
    const SequenceInfo& cell = options.cells[index];
    if (cell.mode.kind() == ShotKind::Video) {
        append_limits(args, InputKind::Clip);
        append_options(args, {{"-i", cell.files.empty() ? std::string() : cell.files.front()}});
        return {InputPictures{}};
    }
    if (auto classes = prepared.picture_classes.find(index);
        classes != prepared.picture_classes.end() && !classes->second.empty()) {
        std::vector<InputPictures> inputs;
        for (const ClassInput& input : classes->second) {
            append_list(args, platform::path_text(input.list), input.offset);
            inputs.push_back(
                {input.orientation, carries_orientation(input.format), input.palette_alpha});
        }
        return inputs;
    }
    if (cell.mode.kind() == ShotKind::Slideshow) {
        // A slideshow is always read through its lists; without them it names none.
        append_list(args, "");
        return {InputPictures{}};
    }
    auto turn = prepared.frame_turns.find(index);
    std::optional<PictureType> type = picture_type(cell.ext);
    const InputPictures pictures{turn == prepared.frame_turns.end() ? UPRIGHT : turn->second,
                                 type && carries_orientation(type->format),
                                 prepared.palette_alpha.contains(index)};
    if (auto list = prepared.gap_lists.find(index); list != prepared.gap_lists.end()) {
        append_list(args, platform::path_text(list->second));
        return {pictures};
    }
    std::string name = escape_percent(cell.prefix) + "%0" + decimal(cell.pad) + "d." + cell.ext;
    auto link = prepared.frame_folders.find(index);
    const std::string folder =
        link != prepared.frame_folders.end() ? platform::path_text(link->second) : cell.dir;
    append_limits(args, InputKind::Picture);
    append_options(args, {
                             {"-framerate", rate_text},
                             {"-pattern_type", "sequence"},
                             {"-start_number", decimal(cell.start)},
                             {"-reinit_filter", "0"},
                             {"-i", join_path(escape_percent(folder), name)},
                         });
    return {pictures};
}

// The colour description both encoders are asked for: BT.709, as the graph converts to. The
// encoder takes the primaries and transfer from the frames rather than from these options, so the
// graph tags its frames the same way.
void append_colour(std::vector<std::string>& args) {
    append_options(args, {
                             {"-pix_fmt", "yuv420p"},
                             {"-colorspace", "bt709"},
                             {"-color_primaries", "bt709"},
                             {"-color_trc", "bt709"},
                         });
}

// Every frame at the output rate, none dropped or doubled by the muxer.
void append_rate(std::vector<std::string>& args, const std::string& rate_text) {
    append_options(args, {{"-fps_mode", "cfr"}, {"-r", rate_text}});
}

void append_video_output(std::vector<std::string>& args, const RenderOptions& options,
                         const std::string& rate_text) {
    if (options.spherical) {
        append_options(args, {
                                 {"-c:v", "libx265"},
                                 {"-preset", "medium"},
                                 {"-crf", decimal(static_cast<unsigned>(options.crf) + 3U)},
                                 {"-tag:v", "hvc1"},
                             });
        append_colour(args);
        // No "+faststart": the index must stay the last box of the file for the 360° tagging.
        append_rate(args, rate_text);
        return;
    }
    append_options(args, {
                             {"-c:v", "libx264"},
                             {"-preset", "medium"},
                             {"-crf", decimal(options.crf)},
                         });
    append_colour(args);
    append_options(args, {{"-movflags", "+faststart"}});
    append_rate(args, rate_text);
}

struct GraphValues {
    std::string rate_text;
    std::string w;
    std::string h;
};

// A clip kept at its own frames in a render of another rate: every frame is stamped with the
// time of its number at the output rate, from the picture's own start, so a picture that begins
// after the clip's sound keeps its place.
std::string retime_piece(const RenderOptions& options, const SequenceInfo& cell) {
    double rate = 0.0;
    if (cell.mode.kind() != ShotKind::Video || !own_rate(options, cell, rate) || !(rate > 0.0) ||
        std::fabs(rate - output_rate(options)) <= 0.01) {
        return "";
    }
    return "setpts=STARTPTS+N/(" + decimal(options.fps_num) + "/" + decimal(options.fps_den) +
           "*TB),";
}

// A clip's time starts with whichever of its picture and sound starts first: a picture that
// starts later is preceded by its first frame rather than moved to the start.
std::string clip_start(const SequenceInfo& cell) {
    return cell.mode.kind() == ShotKind::Video ? ":start_time=0" : "";
}

// Copies of the last frame a shot's picture may need to reach its count. A clip with sound lasts
// as long as the longer of its picture and its sound, so a picture that ends first holds its
// last frame until the sound ends. Any other shot's count is its picture's own: four copies make
// up for rounding, and a shot that falls further short is reported as a short video.
std::string held_frames(const SequenceInfo& cell) {
    return cell.mode.kind() == ShotKind::Video && cell.has_audio ? "-1" : "4";
}

// The filters that fit a picture into a box of `w` x `h` (or, for 360° output, stretch it over
// the box), keeping any transparency, place it on black in RGB and blend away its transparency:
// the frame piece of a shot whose pictures may change size and pixel format, or be transparent.
// A picture that already fits and is opaque passes the scales and the pad untouched. The pad is
// evaluated for every picture, since pictures of any size may follow. The first scale converts
// every later picture to the first one's format, so it blends a transparent picture that follows
// opaque ones; the second blends the rest. Pictures that may keep transparency in their palettes
// are all made RGBA by the first, as a conversion to RGB would drop that transparency unblended.
std::string placed_in_box(const RenderOptions& options, const InputPictures& pictures,
                          const std::string& w, const std::string& h) {
    const std::string blend = "alphablend=uniform_color";
    std::string placed = "scale=" + w + ":" + h;
    if (!options.spherical) {
        placed += ":force_original_aspect_ratio=decrease";
    }
    placed += ":flags=lanczos+accurate_rnd+full_chroma_int:" + blend +
              ",format=" + (pictures.palette_alpha ? "rgba" : "rgb24|rgba") + ",";
    if (!options.spherical) {
        placed += "pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:color=black:eval=frame,";
    }
    return placed + "scale=" + blend + ",format=rgb24";
}

// One input's pictures placed in the output frame and turned as they are meant to be seen: a
// picture that turns sideways is placed in the frame turned sideways (H x W) and then turned, so
// the turn costs a frame of the output's size, whatever the picture's.
std::string placed_and_turned(const RenderOptions& options, const GraphValues& g,
                              const InputPictures& pictures) {
    const Orientation orientation = pictures.orientation;
    if (orientation == UPRIGHT) {
        return placed_in_box(options, pictures, g.w, g.h);
    }
    const bool sideways = turns_sideways(orientation);
    return placed_in_box(options, pictures, sideways ? g.h : g.w, sideways ? g.w : g.h) + "," +
           upright_filter(orientation);
}

// Pictures read unturned still carry their orientation, which the encoder would otherwise write
// into the video, to be turned once more by every player: the graph's turn is the only one.
std::string unturned(const InputPictures& pictures) {
    return pictures.tagged ? "sidedata=mode=delete:type=DISPLAYMATRIX," : "";
}

std::string video_part(const RenderOptions& options, std::size_t index, const GraphValues& g,
                       const std::vector<std::size_t>& inputs,
                       const std::vector<InputPictures>& pictures) {
    const SequenceInfo& cell = options.cells[index];
    const std::string j = decimal(index);
    const std::string fps = "fps=" + g.rate_text + clip_start(cell);
    const std::string colour = "out_color_matrix=bt709:out_range=tv";
    // A sequence is read near the output rate and set to it first; a slideshow picture lasts
    // many output frames, so it is converted once and then repeated, and its colours are thinned
    // with the fitting's own filter.
    const bool slideshow = cell.mode.kind() == ShotKind::Slideshow;
    const std::string converted = "scale=flags=" + std::string(slideshow ? "lanczos+" : "") +
                                  "accurate_rnd+full_chroma_int:" + colour +
                                  ",setsar=1,format=yuv420p";
    const std::string tail = "tpad=stop=" + held_frames(cell) + ":stop_mode=clone,trim=end_frame=" +
                             decimal(cell_frame_count(options, cell)) + ",setpts=PTS-STARTPTS[v" +
                             j + "]";
    const std::string timed = slideshow ? converted + "," + fps : fps + "," + converted;
    auto input = [&](std::size_t i) { return "[" + decimal(inputs[i]) + ":v:0]"; };

    if (pictures.size() > 1) {
        // Each class of pictures placed and turned on its own, then merged in time order.
        std::string parts;
        std::string labels;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const std::string label = "[p" + j + "_" + decimal(i) + "]";
            parts += input(i) + unturned(pictures[i]) + placed_and_turned(options, g, pictures[i]) +
                     ",setsar=1" + label + ";";
            labels += label;
        }
        return parts + labels + "interleave=n=" + decimal(pictures.size()) + "," + timed + "," +
               tail;
    }
    const InputPictures& only = pictures.front();
    if (slideshow) {
        return input(0) + unturned(only) + placed_and_turned(options, g, only) + "," + timed + "," +
               tail;
    }
    if (cell.mode.kind() == ShotKind::Sequence &&
        (only.orientation != UPRIGHT || placed_in_rgb(options, cell))) {
        return input(0) + unturned(only) + fps + "," + placed_and_turned(options, g, only) + "," +
               converted + "," + tail;
    }
    std::string scale = "scale=" + g.w + ":" + g.h;
    if (!options.spherical && cell.mode.kind() == ShotKind::Video) {
        // A clip's pixels need not be square: it is fitted at the shape it is shown at (its
        // display aspect, "dar"), where keeping the stored shape would squeeze it.
        scale = "scale=w='min(" + g.w + ",round(" + g.h + "*dar))':h='min(" + g.h + ",round(" +
                g.w + "/dar))'";
    } else if (!options.spherical) {
        scale += ":force_original_aspect_ratio=decrease";
    }
    std::string frame;
    if (!options.spherical) {
        frame = "pad=" + g.w + ":" + g.h + ":(ow-iw)/2:(oh-ih)/2:color=black,";
    }
    return input(0) + unturned(only) + retime_piece(options, cell) + fps + "," + scale +
           ":flags=lanczos+accurate_rnd+full_chroma_int:" + colour + "," + frame +
           "setsar=1,format=yuv420p," + tail;
}

std::string sound_part(const RenderOptions& options, std::size_t index, std::size_t input) {
    const SequenceInfo& cell = options.cells[index];
    const std::string j = decimal(index);
    const std::string d =
        fixed6(static_cast<double>(cell_frame_count(options, cell)) / output_rate(options));
    if (cell.mode.kind() == ShotKind::Video && cell.has_audio) {
        // A sound that starts after the clip's picture keeps its place: the time before it is
        // filled with silence rather than the sound moved to the start.
        return "[" + decimal(input) +
               ":a:0]aresample=48000:async=1:first_pts=0,aformat=sample_fmts=fltp:channel_"
               "layouts=stereo,apad=whole_dur=" +
               d + ",atrim=end=" + d + ",asetpts=PTS-STARTPTS[a" + j + "]";
    }
    return "anullsrc=r=48000:cl=stereo,atrim=end=" + d + ",asetpts=PTS-STARTPTS[a" + j + "]";
}

} // namespace

std::uint64_t cell_frame_count(const RenderOptions& options, const SequenceInfo& cell) {
    const double out = output_rate(options);
    switch (cell.mode.kind()) {
    case ShotKind::Video: {
        double rate = out;
        double own = 0.0;
        if (own_rate(options, cell, own) && own != 0.0) {
            rate = own;
        }
        return nearest_count(rate * cell.duration);
    }
    case ShotKind::Slideshow:
        return nearest_count(out * (static_cast<double>(cell.count) * cell.hold));
    case ShotKind::Sequence:
        // An end below the start wraps around; the scanner never produces such a record.
        return nearest_count(static_cast<double>(cell.end - cell.start + 1));
    }
    return 1;
}

EncoderRun build_encoder_args(const RenderOptions& options, const PreparedInputs& prepared,
                              const std::filesystem::path& graph_path,
                              const std::filesystem::path& partial_path) {
    const std::size_t n = options.cells.size();
    const std::string rate_text = decimal(options.fps_num) + "/" + decimal(options.fps_den);
    const std::uint32_t width = even_side(options.out_width);
    const std::uint32_t height = even_side(options.out_height);
    const bool soundtrack = options.audio.has_value() && !options.audio->empty();
    bool clip_sound = false;
    std::uint64_t total = 0;
    for (const SequenceInfo& cell : options.cells) {
        if (!soundtrack && cell.mode.kind() == ShotKind::Video && cell.has_audio) {
            clip_sound = true;
        }
        // Saturates rather than wraps, so an absurd request cannot shorten the frame limit.
        total = saturating_add(total, cell_frame_count(options, cell));
    }

    EncoderRun run;
    run.frames = total;
    auto& args = run.args;
    append(args, {"-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y"});
    // Per shot, the numbers of its inputs and what each one reads.
    std::vector<std::vector<std::size_t>> shot_inputs(n);
    std::vector<std::vector<InputPictures>> pictures(n);
    for (std::size_t j = 0; j < n; ++j) {
        pictures[j] = append_input(args, options, prepared, j, rate_text);
        for (std::size_t i = 0; i < pictures[j].size(); ++i) {
            shot_inputs[j].push_back(run.input_shots.size());
            run.input_shots.push_back(j);
        }
    }
    if (soundtrack) {
        append_limits(args, InputKind::Sound);
        append_options(args, {{"-i", *options.audio}});
    }
    append_options(args, {{"-/filter_complex", platform::path_text(graph_path)}, {"-map", "[vc]"}});
    if (soundtrack || clip_sound) {
        append_options(args, {
                                 {"-map", "[ac]"},
                                 {"-c:a", "aac"},
                                 {"-b:a", "192k"},
                                 {"-ar", "48000"},
                                 {"-ac", "2"},
                             });
    }
    append_video_output(args, options, rate_text);
    append_options(args, {{"-frames:v", decimal(total)}, {"-f", "mp4"}});
    args.push_back(platform::path_text(partial_path));

    const GraphValues values{rate_text, decimal(width), decimal(height)};
    std::vector<std::string> parts;
    std::string labels;
    for (std::size_t j = 0; j < n; ++j) {
        parts.push_back(video_part(options, j, values, shot_inputs[j], pictures[j]));
        labels += "[v" + decimal(j) + "]";
        if (clip_sound) {
            parts.push_back(sound_part(options, j, shot_inputs[j].front()));
            labels += "[a" + decimal(j) + "]";
        }
    }
    parts.push_back(labels + "concat=n=" + decimal(n) + ":v=1:a=" + (clip_sound ? "1" : "0") +
                    "[vcat]" + (clip_sound ? "[ac]" : ""));
    // The encoder describes the video by its frames, whatever its own colour options say, and
    // frames keep the primaries and transfer their input was tagged with (a picture's gamma, a
    // clip's broadcast standard). The frames are BT.709 in TV range by now: they are told so.
    parts.push_back("[vcat]setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
                    "range=tv[vc]");
    if (soundtrack) {
        const std::string length = fixed6(static_cast<double>(total) / output_rate(options));
        parts.push_back("[" + decimal(run.input_shots.size()) + ":a:0]atrim=end=" + length +
                        ",apad=whole_dur=" + length + "[ac]");
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            run.graph += ";\n";
        }
        run.graph += parts[i];
    }
    return run;
}

} // namespace rs::render
