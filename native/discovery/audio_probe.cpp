/*
 * Finds a soundtrack's length by running the bundled encoder on the file with the sound-format
 * input limits, then reading the input description it writes to its error output. A missing
 * encoder, a file that is not regular, a failed or timed-out run, no audio stream and an
 * unreadable duration each end in a fail with a text for the user.
 */
#include "discovery/audio_probe.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "discovery/input_description.h"
#include "discovery/input_limits.h"
#include "discovery/video_probe.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/utf8_text.h"

using rs::records::AudioInfo;

namespace rs::discovery {

Result<AudioInfo> probe_audio(std::string_view path, std::chrono::milliseconds limit) {
    Result<std::filesystem::path> encoder = find_encoder();
    if (!encoder) {
        return fail(encoder.error());
    }
    // A named pipe or a device would keep the encoder (and the window waiting for it) blocked.
    if (platform::is_other_than_file(std::filesystem::path(path))) {
        return fail(NO_AUDIO);
    }
    std::vector<std::string> args{"-hide_banner"};
    for (std::string& option : input_limits(InputKind::Sound)) {
        args.push_back(std::move(option));
    }
    // The limits from input_limits come before "-i", so the encoder applies them to this input.
    args.insert(args.end(), {"-i", std::string(path)});
    Result<platform::CapturedRun> run =
        platform::run_captured(*encoder, args, limit, platform::TEXT_OUTPUT);
    if (!run) {
        return fail("Couldn't start the encoder: " + run.error());
    }
    if (run->timed_out) {
        return fail("The encoder took too long to read that file and was stopped.");
    }
    // Only the description's own lines count: a title or comment could name any length.
    std::optional<InputDescription> input = read_input_description(platform::lossy_utf8(run->err));
    // One stream whose type is exactly "Audio" is enough, and a description that could not be read
    // counts as no audio.
    bool has_audio = false;
    if (input) {
        for (const StreamDescription& stream : input->streams) {
            has_audio = has_audio || stream.type == "Audio";
        }
    }
    if (!has_audio) {
        return fail(NO_AUDIO);
    }
    // Audio without a Duration line, or with one parse_duration rejects, still fails.
    std::optional<double> duration =
        input->duration_line ? parse_duration(*input->duration_line) : std::nullopt;
    if (!duration) {
        return fail("Couldn't work out how long that audio is.");
    }
    return AudioInfo{*duration};
}

} // namespace rs::discovery
