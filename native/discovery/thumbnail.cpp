#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <system_error>

#include <sys/stat.h>

#include "discovery/encoder.h"
#include "discovery/thumbnails.h"
#include "discovery/video_probe.h"
#include "platform/process.h"
#include "platform/system.h"

namespace rs {

namespace {

// Every call that gets past the folder takes a number, so no two calls share a file name.
std::atomic<std::uint64_t> g_thumbnail_counter{0};

constexpr const char* NO_THUMBNAIL = "no thumbnail";

} // namespace

std::string seek_text(double seconds)
{
    // to_chars rounds the exact binary value correctly and ignores the locale. The buffer holds
    // every finite double: 309 integer digits, a sign, the point and two decimals.
    char buffer[320];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds,
                                      std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return "0.00";
    }
    return std::string(buffer, end);
}

std::vector<std::string> thumbnail_args(const std::string& input, const std::string& seek,
                                        const std::filesystem::path& output, Backdrop backdrop)
{
    std::string filter = "scale=-2:96:flags=lanczos";
    if (backdrop == Backdrop::Black) {
        // Colour times opacity is the colour laid over black; opaque pictures stay as they are.
        filter += ",format=gbrap,premultiply=inplace=1";
    }
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y",
                                  "-protocol_whitelist", "file"};
    if (!seek.empty()) {
        args.insert(args.end(), {"-ss", seek});
    }
    args.insert(args.end(), {"-i", input, "-frames:v", "1", "-vf", filter, output.native()});
    return args;
}

Result<std::string> thumbnail(const SequenceInfo& cell)
{
    std::filesystem::path folder = thumbnail_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The library answers "not a directory" for an entry that already stands at the folder's
    // path without asking the system, which says the entry exists.
    struct stat taken {};
    if (error == std::errc::not_a_directory && ::stat(folder.c_str(), &taken) == 0) {
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) {
        return fail(platform::os_error_text(error.value()));
    }
    std::uint64_t number = g_thumbnail_counter.fetch_add(1);
    std::filesystem::path output = folder / (std::to_string(number) + ".jpg");

    std::string input;
    std::string seek;
    if (cell.mode == "slideshow" || cell.mode == "video") {
        input = cell.files.empty() ? std::string() : cell.files.front();
        if (cell.mode == "video") {
            seek = seek_text(std::min(cell.duration * 0.3, 5.0));
        }
    } else {
        input = cell.first_frame;
    }

    Result<std::filesystem::path> encoder = find_encoder();
    if (!encoder) {
        return fail(encoder.error());
    }
    Result<platform::ChildProcess> child = platform::ChildProcess::spawn(
        *encoder,
        thumbnail_args(input, seek, output,
                       cell.mode == "video" ? Backdrop::AsStored : Backdrop::Black),
        platform::Output::Discard,
        platform::Output::Discard);
    if (!child) {
        return fail(NO_THUMBNAIL);
    }
    platform::ExitStatus status = child->wait();
    struct stat info {};
    if (!status.success() || ::stat(output.c_str(), &info) != 0) {
        return fail(NO_THUMBNAIL);
    }
    return platform::path_text(output);
}

Result<AudioInfo> probe_audio(std::string_view path)
{
    Result<std::filesystem::path> encoder = find_encoder();
    if (!encoder) {
        return fail(encoder.error());
    }
    Result<platform::CapturedRun> run = platform::run_captured(
        *encoder, {"-hide_banner", "-protocol_whitelist", "file", "-i", std::string(path)});
    if (!run) {
        return fail("Couldn't start the encoder: " + run.error());
    }
    std::string description = platform::lossy_utf8(run->err);
    if (description.find("Audio:") == std::string::npos) {
        return fail("That file doesn't contain any audio I can use. Try a WAV, MP3, M4A/AAC, "
                    "AIFF, FLAC or OGG file.");
    }
    std::optional<double> duration = parse_duration(description);
    if (!duration) {
        return fail("Couldn't work out how long that audio is.");
    }
    return AudioInfo{*duration};
}

} // namespace rs
