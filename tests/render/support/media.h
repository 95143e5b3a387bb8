#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "records/records.h"

namespace rs::test {

std::filesystem::path built_encoder();
std::filesystem::path built_probe();

// Runs a program and captures its outputs; a program that cannot start gives its reason as the
// error output and a failed status.
platform::CapturedRun run_program(const std::filesystem::path& program,
                                  const std::vector<std::string>& args);

// Runs the built encoder; fails the calling test (by exception) with its error output.
void run_encoder(const std::vector<std::string>& args);

// A one-colour picture ("0xRRGGBB") of the given size; the extension picks the format.
void make_picture(const std::filesystem::path& path, int width, int height,
                  const std::string& colour);

// Several one-colour pictures made by one encoder run (each run costs a start-up).
struct PictureSpec {
    std::filesystem::path path;
    int width;
    int height;
    std::string colour;
};
void make_pictures(const std::vector<PictureSpec>& pictures);

// Frames `first`..`first + count - 1` of a numbered sequence in one run; `pattern` is the
// encoder's, e.g. "shot_%04d.png".
void make_sequence(const std::filesystem::path& dir, const std::string& pattern, int first,
                   int count, int width, int height, const std::string& colour);

// A clip of moving test pictures, with a tone as its sound when `with_sound`.
void make_clip(const std::filesystem::path& path, int width, int height, const std::string& rate,
               double seconds, bool with_sound);

// A clip whose picture and sound each have their own start and length in the file, as muxing
// two streams gives (screen recordings, edited clips): a blue picture at 25 fps that flashes
// white for one frame, and silence with a short beep. The flash and the beep both stand at
// `mark` seconds of the file.
struct OffsetClip {
    double picture_start = 0.0;
    double picture_seconds = 0.0;
    double sound_start = 0.0;
    double sound_seconds = 0.0;
    double mark = 0.0;
};
void make_offset_clip(const std::filesystem::path& path, const OffsetClip& clip);

// The times, in seconds, at which the file's sound starts after silence and stops again before
// the end (the encoder's silencedetect filter).
std::vector<double> sound_onsets(const std::filesystem::path& path);

// The times, in seconds, of the frames that are almost white, from their average colours
// (`frame_colours`) at the given frame rate.
std::vector<double> white_frame_times(const std::vector<std::array<int, 3>>& colours, double rate);

// A tone of the given length.
void make_tone(const std::filesystem::path& path, double seconds);

// Shots as the scanner describes them.
records::SequenceInfo sequence_shot(const std::filesystem::path& dir, const std::string& prefix,
                                    std::uint64_t pad, const std::string& ext, std::uint64_t start,
                                    std::uint64_t end, std::uint64_t missing);
records::SequenceInfo slideshow_shot(const std::vector<std::filesystem::path>& pictures,
                                     double hold);
records::SequenceInfo clip_shot(const std::filesystem::path& clip, std::uint32_t fps_num,
                                std::uint32_t fps_den, double duration, bool has_audio);

// The JSON form of a render request.
nlohmann::json render_request(const std::vector<records::SequenceInfo>& cells,
                              std::uint32_t fps_num, std::uint32_t fps_den, std::uint32_t width,
                              std::uint32_t height, const std::filesystem::path& output);

// What ffprobe says about a file: {"streams": [...], "format": {...}}, frames counted.
nlohmann::json probe(const std::filesystem::path& path);

// The average colour of every decoded frame, as RGB triples.
std::vector<std::array<int, 3>> frame_colours(const std::filesystem::path& path);

// Every decoded frame of a video at its own size, as RGB bytes.
struct RgbFrames {
    int width = 0;
    int height = 0;
    std::vector<std::string> frames;

    // The colour of one pixel of frame `index` (from 0).
    std::array<int, 3> pixel(std::size_t index, int x, int y) const;
};
RgbFrames decoded_frames(const std::filesystem::path& path, int width, int height);

// The types of the file's top-level boxes, in order.
std::vector<std::string> top_level_boxes(const std::filesystem::path& path);

// Whether the file holds a box of this type anywhere in its bytes.
bool contains_bytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace rs::test
