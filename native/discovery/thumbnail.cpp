#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "discovery/encoder.h"
#include "discovery/picture_input.h"
#include "discovery/picture_orientation.h"
#include "discovery/thumbnails.h"
#include "platform/entry.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/system.h"

using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::discovery {

namespace {

// Every call that gets past the folder takes a number, so no two calls share a file name.
std::atomic<std::uint64_t> g_thumbnail_counter{0};

constexpr const char* NO_THUMBNAIL = "no thumbnail";

} // namespace

std::string seek_text(double seconds) {
    // to_chars rounds the exact binary value correctly and ignores the locale. The buffer holds
    // every finite double: 309 integer digits, a sign, the point and two decimals.
    char buffer[320];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return "0.00";
    }
    return std::string(buffer, end);
}

std::vector<std::string> thumbnail_args(const std::string& input, InputKind kind,
                                        const std::string& seek,
                                        const std::filesystem::path& output, Backdrop backdrop,
                                        Orientation orientation) {
    // A clip is shown at its display aspect ("dar"), its pixels need not be square; the width is
    // even, as "-2" makes it for pictures, and the preview's pixels are square.
    std::string filter = kind == InputKind::Clip
                             ? "scale=w='2*round(48*dar)':h=96:flags=lanczos,setsar=1"
                             : "scale=-2:96:flags=lanczos";
    const std::string turn = upright_filter(orientation);
    if (!turn.empty()) {
        filter = turn + "," + filter;
    }
    if (backdrop == Backdrop::Black) {
        // Colour times opacity is the colour laid over black; opaque pictures stay as they are.
        filter += ",format=gbrap,premultiply=inplace=1";
    }
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
    for (std::string& option : input_limits(kind)) {
        args.push_back(std::move(option));
    }
    if (!seek.empty()) {
        args.insert(args.end(), {"-ss", seek});
    }
    const std::vector<std::string> read = kind == InputKind::Picture
                                              ? single_picture_input(input)
                                              : std::vector<std::string>{"-i", input};
    args.insert(args.end(), read.begin(), read.end());
    // "-update 1": one picture under its own name, even with a '%' in the folder's path.
    args.insert(args.end(), {"-frames:v", "1", "-vf", filter, "-update", "1", output.native()});
    return args;
}

Result<std::string> thumbnail(const SequenceInfo& cell, std::chrono::milliseconds limit) {
    std::filesystem::path folder = thumbnail_folder();
    if (Status made = platform::private_folder(folder, platform::Contents::Keep); !made) {
        return fail(made.error());
    }
    std::uint64_t number = g_thumbnail_counter.fetch_add(1);
    std::filesystem::path output = folder / (std::to_string(number) + ".jpg");

    std::string input;
    std::string seek;
    InputKind kind = InputKind::Picture;
    if (cell.mode.kind() != ShotKind::Sequence) {
        input = cell.files.empty() ? std::string() : cell.files.front();
        if (cell.mode.kind() == ShotKind::Video) {
            seek = seek_text(std::min(cell.duration * 0.3, 5.0));
            kind = InputKind::Clip;
        }
    } else {
        input = cell.first_frame;
    }

    Result<std::filesystem::path> encoder = find_encoder();
    if (!encoder) {
        return fail(encoder.error());
    }
    // A named pipe or a device would keep the encoder (and the window waiting for it) blocked.
    if (platform::is_other_than_file(input)) {
        return fail(NO_THUMBNAIL);
    }
    Orientation orientation = UPRIGHT;
    if (kind == InputKind::Picture) {
        // A picture the header reader refuses is left to the encoder, which fails on its own.
        Result<PictureHeader> header = read_picture_header(input);
        orientation = header ? header->orientation : UPRIGHT;
    }
    Result<platform::ChildProcess> child = platform::ChildProcess::spawn(
        *encoder,
        thumbnail_args(input, kind, seek, output,
                       cell.mode.kind() == ShotKind::Video ? Backdrop::AsStored : Backdrop::Black,
                       orientation),
        platform::Output::Discard, platform::Output::Discard, platform::NO_SHARED_FILE,
        // One picture made small is done sooner on one core than with a thread for every core;
        // a clip's frames up to the seek are decoded faster side by side.
        kind == InputKind::Picture ? platform::Cores::One : platform::Cores::All);
    if (!child) {
        return fail(NO_THUMBNAIL);
    }
    std::optional<platform::ExitStatus> status = child->wait_for(limit);
    if (!status) {
        (void)child->terminate();
        child->wait();
        return fail(NO_THUMBNAIL);
    }
    if (!status->success() || platform::entry_kind(output) == platform::EntryKind::Missing) {
        return fail(NO_THUMBNAIL);
    }
    return platform::path_text(output);
}

} // namespace rs::discovery
