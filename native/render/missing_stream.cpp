#include "render/missing_stream.h"

#include <filesystem>
#include <vector>

#include "discovery/audio_probe.h"
#include "discovery/encoder.h"
#include "discovery/input_limits.h"
#include "discovery/video_probe.h"
#include "platform/path_parts.h"
#include "platform/process.h"

using rs::discovery::input_limits;
using rs::discovery::InputKind;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::render {

namespace {

// The encoder's words when a graph's input label names a stream the input does not have.
constexpr std::string_view NO_SUCH_STREAM = "matches no streams";

struct Candidate {
    std::string path;
    InputKind kind;
};

// Whether the input holds the stream; asks the encoder to copy nothing of it, which fails at
// once when there is no such stream. A run that cannot start or that fails for another reason
// counts as not holding it: the input cannot be used either way.
bool holds_stream(const Candidate& candidate, std::string_view stream) {
    Result<std::filesystem::path> encoder = discovery::find_encoder();
    if (!encoder) {
        return true;
    }
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
    for (std::string& option : input_limits(candidate.kind)) {
        args.push_back(std::move(option));
    }
    args.insert(args.end(), {"-i", candidate.path, "-map", "0:" + std::string(stream), "-c", "copy",
                             "-t", "0", "-f", "null", "-"});
    Result<platform::CapturedRun> run =
        platform::run_captured(*encoder, args, discovery::ENCODER_WAIT_LIMIT);
    return run && !run->timed_out && run->status.success();
}

} // namespace

std::optional<std::string> missing_stream_message(const RenderOptions& options,
                                                  std::string_view error_text,
                                                  const StopCheck& stop) {
    if (error_text.find(NO_SUCH_STREAM) == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view stream;
    if (error_text.find("Stream specifier ':v:0'") != std::string_view::npos) {
        stream = "v:0";
    } else if (error_text.find("Stream specifier ':a:0'") != std::string_view::npos) {
        stream = "a:0";
    } else {
        return std::nullopt;
    }
    const bool soundtrack = options.audio.has_value() && !options.audio->empty();

    // The inputs the graph reads that stream from, in the order the encoder binds them.
    std::vector<Candidate> candidates;
    for (const SequenceInfo& cell : options.cells) {
        if (cell.mode.kind() != ShotKind::Video || cell.files.empty()) {
            continue;
        }
        if (stream == "v:0" || (!soundtrack && cell.has_audio)) {
            candidates.push_back({cell.files.front(), InputKind::Clip});
        }
    }
    if (stream == "a:0" && soundtrack) {
        candidates.push_back({*options.audio, InputKind::Sound});
    }

    for (const Candidate& candidate : candidates) {
        if (stop()) {
            return std::nullopt;
        }
        if (!holds_stream(candidate, stream)) {
            const std::string name =
                platform::file_name_text(std::filesystem::path(candidate.path));
            return name + ": " +
                   (candidate.kind == InputKind::Sound ? discovery::NO_AUDIO
                                                       : discovery::UNREADABLE_VIDEO);
        }
    }
    return std::nullopt;
}

} // namespace rs::render
