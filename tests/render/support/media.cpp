/*
 * Test helpers around the built encoder and probe. They make pictures, numbered sequences, clips
 * and tones from lavfi sources, and build the SequenceInfo cells and the JSON render request the
 * driver takes. They also read results back as probe JSON, per-frame colours, raw RGB frames,
 * sound onsets or top-level box types. Most go through run_encoder or run_or_throw, which throw
 * with the program's error text when it cannot start or fails, so a fixture that cannot be built
 * stops the test; run_program instead returns a failed run for the caller to check.
 */
#include "render/support/media.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "platform/process.h"

using rs::records::SequenceInfo;
using rs::records::ShotKind;
using rs::records::to_json;

namespace fs = std::filesystem;
using nlohmann::json;

namespace rs::test {

namespace {

// Throws both when the program could not be run and when it ran but reported failure, and names
// the program in each message.
platform::CapturedRun run_or_throw(const fs::path& program, const std::vector<std::string>& args) {
    auto run = platform::run_captured(program, args);
    if (!run) {
        throw std::runtime_error(program.string() + ": " + run.error());
    }
    if (!run->status.success()) {
        throw std::runtime_error(program.string() + " failed: " + run->err);
    }
    return std::move(*run);
}

} // namespace

fs::path built_encoder() {
    return fs::path(REELSMITH_BUILD_DIR) / "ffmpeg";
}
fs::path built_probe() {
    return fs::path(REELSMITH_BUILD_DIR) / "ffprobe";
}

// Never throws: a run that could not start comes back default-built, with the reason in err.
platform::CapturedRun run_program(const fs::path& program, const std::vector<std::string>& args) {
    Result<platform::CapturedRun> result = platform::run_captured(program, args);
    if (!result) {
        platform::CapturedRun failed;
        failed.err = program.string() + ": " + result.error();
        return failed;
    }
    return std::move(result).value();
}

void run_encoder(const std::vector<std::string>& args) {
    // Errors only and no banner, with -y so a rerun overwrites an earlier fixture instead of
    // stopping to ask.
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    run_or_throw(built_encoder(), all);
}

void make_picture(const fs::path& path, int width, int height, const std::string& colour) {
    // One frame of the colour source, written to a single file; -update 1 lets a plain name
    // without a number pattern take it.
    run_encoder({"-f", "lavfi", "-i",
                 "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height),
                 "-frames:v", "1", "-update", "1", path.string()});
}

void make_pictures(const std::vector<PictureSpec>& pictures) {
    // All the pictures come from one encoder run: each spec adds an input, and output i maps the
    // video of input i, so each file gets its own size and colour.
    std::vector<std::string> args;
    for (const PictureSpec& picture : pictures) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "color=c=" + picture.colour + ":s=" + std::to_string(picture.width) + "x" +
                         std::to_string(picture.height)});
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-frames:v", "1", "-update", "1",
                                 pictures[i].path.string()});
    }
    run_encoder(args);
}

void make_sequence(const fs::path& dir, const std::string& pattern, int first, int count, int width,
                   int height, const std::string& colour) {
    // A 25 fps colour source cut to count frames and numbered from first by the pattern. For
    // example, first 1 and count 48 with render_%04d.png give render_0001.png through
    // render_0048.png.
    run_encoder({"-f", "lavfi", "-i",
                 "color=c=" + colour + ":s=" + std::to_string(width) + "x" +
                     std::to_string(height) + ":r=25",
                 "-frames:v", std::to_string(count), "-start_number", std::to_string(first),
                 (dir / pattern).string()});
}

void make_clip(const fs::path& path, int width, int height, const std::string& rate, double seconds,
               bool with_sound) {
    // The same length string bounds both sources, so picture and sound end together.
    const std::string length = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=s=" + std::to_string(width) + "x" +
                                         std::to_string(height) + ":r=" + rate + ":d=" + length};
    if (with_sound) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=" + length});
    }
    // H.264 in yuv420p, plus mono AAC when sound was asked for.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (with_sound) {
        args.insert(args.end(), {"-c:a", "aac", "-ac", "1"});
    }
    args.push_back(path.string());
    run_encoder(args);
}

void make_offset_clip(const fs::path& path, const OffsetClip& clip) {
    // flash is the frame index of mark in the picture's own timeline: mark 2.0 with picture_start
    // 0.5 gives lround(37.5) = 38. beep sits at mark minus sound_start in the sound's timeline,
    // and -itsoffset shifts each input by its start, so both marks land at mark in the output.
    const long flash = std::lround((clip.mark - clip.picture_start) * 25.0);
    const double beep = clip.mark - clip.sound_start;
    // The single white frame and the 100 ms, 1 kHz beep are what white_frame_times and
    // sound_onsets look for.
    run_encoder(
        {"-itsoffset", std::to_string(clip.picture_start), "-f", "lavfi", "-i",
         "color=c=0x3366CC:s=64x48:r=25:d=" + std::to_string(clip.picture_seconds) +
             ",format=yuv420p,drawbox=c=white:t=fill:enable='eq(n," + std::to_string(flash) + ")'",
         "-itsoffset", std::to_string(clip.sound_start), "-f", "lavfi", "-i",
         "aevalsrc='if(between(t," + std::to_string(beep) + "," + std::to_string(beep + 0.1) +
             "),sin(2*PI*1000*t),0)':s=48000:d=" + std::to_string(clip.sound_seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path.string()});
}

std::vector<double> sound_onsets(const fs::path& path) {
    auto run = run_or_throw(built_encoder(),
                            {"-hide_banner", "-nostats", "-i", path.string(), "-map", "0:a:0",
                             "-af", "silencedetect=n=-30dB:d=0.02", "-f", "null", "-"});
    // The filter also ends the silence at the end of the stream: only an end that another
    // silence follows is a sound's start.
    std::vector<double> onsets;
    constexpr std::string_view END = "silence_end: ";
    for (std::size_t at = run.err.find(END); at != std::string::npos;
         at = run.err.find(END, at + 1)) {
        // An end counts when any silence_start appears later in the log, so the trailing end at
        // the stream's close is dropped; the number parsed is the one right after the label.
        if (run.err.find("silence_start: ", at) != std::string::npos) {
            onsets.push_back(std::stod(run.err.substr(at + END.size())));
        }
    }
    return onsets;
}

std::vector<double> white_frame_times(const std::vector<std::array<int, 3>>& colours, double rate) {
    std::vector<double> times;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // A frame is white when every channel is above 200, and frame i sits at i / rate seconds,
        // so frame 50 at 25 fps is at 2.0 s.
        if (colours[i][0] > 200 && colours[i][1] > 200 && colours[i][2] > 200) {
            times.push_back(static_cast<double>(i) / rate);
        }
    }
    return times;
}

void make_tone(const fs::path& path, double seconds) {
    run_encoder(
        {"-f", "lavfi", "-i", "sine=f=330:r=44100:d=" + std::to_string(seconds), path.string()});
}

SequenceInfo sequence_shot(const fs::path& dir, const std::string& prefix, std::uint64_t pad,
                           const std::string& ext, std::uint64_t start, std::uint64_t end,
                           std::uint64_t missing) {
    SequenceInfo shot;
    shot.dir = dir.string();
    shot.prefix = prefix;
    shot.pad = pad;
    shot.ext = ext;
    shot.start = start;
    shot.end = end;
    // count leaves out the gaps: 1 to 48 with 1 missing gives 47.
    shot.count = end - start + 1 - missing;
    shot.missing = missing;
    shot.mode = ShotKind::Sequence;
    return shot;
}

SequenceInfo slideshow_shot(const std::vector<fs::path>& pictures, double hold) {
    SequenceInfo shot;
    shot.mode = ShotKind::Slideshow;
    shot.hold = hold;
    shot.count = pictures.size();
    for (const fs::path& picture : pictures) {
        shot.files.push_back(picture.string());
    }
    // An empty list leaves dir empty.
    if (!pictures.empty()) {
        shot.dir = pictures.front().parent_path().string();
    }
    return shot;
}

SequenceInfo clip_shot(const fs::path& clip, std::uint32_t fps_num, std::uint32_t fps_den,
                       double duration, bool has_audio) {
    SequenceInfo shot;
    shot.mode = ShotKind::Video;
    shot.files = {clip.string()};
    shot.dir = clip.parent_path().string();
    // A clip counts as one file, with the rate, length and sound the caller gives.
    shot.count = 1;
    shot.fps_num = fps_num;
    shot.fps_den = fps_den;
    shot.duration = duration;
    shot.has_audio = has_audio;
    return shot;
}

json render_request(const std::vector<SequenceInfo>& cells, std::uint32_t fps_num,
                    std::uint32_t fps_den, std::uint32_t width, std::uint32_t height,
                    const fs::path& output) {
    json list = json::array();
    for (const SequenceInfo& cell : cells) {
        list.push_back(to_json(cell));
    }
    // The rest is fixed: crf 23, no audio track, retime on and spherical off. Callers change
    // fields afterwards, as the tests do when they replace cells.
    return json{
        {"cells", list},     {"fpsNum", fps_num},   {"fpsDen", fps_den},         {"crf", 23},
        {"outWidth", width}, {"outHeight", height}, {"output", output.string()}, {"audio", nullptr},
        {"retime", true},    {"spherical", false}};
}

json probe(const fs::path& path) {
    auto run = run_or_throw(built_probe(), {"-v", "error", "-count_frames", "-print_format", "json",
                                            "-show_streams", "-show_format", path.string()});
    return json::parse(run.out);
}

std::vector<std::array<int, 3>> frame_colours(const fs::path& path) {
    // Each frame is averaged down to one pixel in rgb24, so the output is three bytes per frame; a
    // trailing partial triple is dropped.
    auto run = run_or_throw(built_encoder(),
                            {"-hide_banner", "-loglevel", "error", "-i", path.string(), "-vf",
                             "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<std::array<int, 3>> colours;
    const std::string& bytes = run.out;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        colours.push_back({static_cast<unsigned char>(bytes[i]),
                           static_cast<unsigned char>(bytes[i + 1]),
                           static_cast<unsigned char>(bytes[i + 2])});
    }
    return colours;
}

std::array<int, 3> RgbFrames::pixel(std::size_t index, int x, int y) const {
    const std::string& frame = frames.at(index);
    // Frames are row-major rgb24, so width 4, x 1, y 2 gives (2·4+1)·3 = 27; at() throws for a
    // frame or byte out of range.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           3;
    return {static_cast<unsigned char>(frame.at(at)), static_cast<unsigned char>(frame.at(at + 1)),
            static_cast<unsigned char>(frame.at(at + 2))};
}

RgbFrames decoded_frames(const fs::path& path, int width, int height) {
    auto run =
        run_or_throw(built_encoder(), {"-hide_banner", "-loglevel", "error", "-i", path.string(),
                                       "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    RgbFrames decoded;
    decoded.width = width;
    decoded.height = height;
    // The raw stream is cut by this size alone, so width and height must match the decoded
    // picture; any leftover short of a whole frame is dropped.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    for (std::size_t at = 0; at + size <= run.out.size(); at += size) {
        decoded.frames.push_back(run.out.substr(at, size));
    }
    return decoded;
}

std::vector<std::string> top_level_boxes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const auto size = fs::file_size(path);
    std::vector<std::string> types;
    std::uint64_t offset = 0;
    while (offset + 8 <= size) {
        unsigned char header[16];
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(header), 8);
        // Box sizes are big-endian: 1 means a 64-bit size in the next eight bytes, and 0 means the
        // box runs to the end of the file.
        std::uint64_t box =
            (std::uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        types.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        if (box == 1) {
            file.read(reinterpret_cast<char*>(header + 8), 8);
            box = 0;
            for (int i = 8; i < 16; ++i) {
                box = (box << 8) | header[i];
            }
        } else if (box == 0) {
            box = size - offset;
        }
        // A size below 8 cannot hold a header, so the walk stops instead of looping in place.
        if (box < 8) {
            break;
        }
        offset += box;
    }
    return types;
}

// Reads the whole file and looks for the bytes anywhere in it.
bool contains_bytes(const fs::path& path, const std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return all.find(bytes) != std::string::npos;
}

} // namespace rs::test
