/*
 * Turns the text the encoder prints about an input into a SequenceInfo for a single video clip.
 * probe_video runs the encoder on one file with input limits and no output, then passes its error
 * stream to describe_video. describe_video takes the first real video stream, and the helpers read
 * its frame size, pixel aspect and frame rate, plus the duration line; the frame count is the rate
 * times the duration. Every failure becomes a "name: message" line in `skipped` instead of a cell,
 * and none of the helpers share state.
 */
#include "discovery/video_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "discovery/encoder.h"
#include "discovery/file_name_parts.h"
#include "discovery/input_description.h"
#include "discovery/input_limits.h"
#include "discovery/output_naming.h"
#include "discovery/text_scan.h"
#include "platform/path_parts.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/utf8_text.h"

using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::discovery {

namespace {

constexpr const char* NOT_A_CLIP_FORMAT = "That file isn't an MP4, MOV, MKV, WEBM or AVI video.";
constexpr const char* NOT_USABLE = "not a picture or video the app can use.";
constexpr const char* TOO_SLOW = "The encoder took too long to read it and was stopped.";
// Used by line_rate when a stream states no usable rate.
constexpr double DEFAULT_RATE = 25.0;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Unsigned 32-bit reading: an optional '+', then ASCII digits only, no overflow.
std::optional<std::uint32_t> read_u32(std::string_view text) {
    // Leading zeros are allowed, so "0016" reads 16.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Checked after every digit, so the 64-bit value never gets beyond 4294967295 * 10 + 9;
    // "4294967296" reads nothing.
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

bool near(double a, double b) {
    return std::fabs(a - b) < 0.01;
}

// ASCII digits at `at`, moving `at` past them; nothing when there are none or the value does not
// fit in 32 bits.
std::optional<std::uint32_t> digits_at(std::string_view text, std::size_t& at) {
    // `at` moves past the digits even when they are too many to fit, and the caller then skips
    // that match.
    const std::size_t begin = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    if (at == begin) {
        return std::nullopt;
    }
    return read_u32(text.substr(begin, at - begin));
}

std::uint32_t clamp_u32(double value) {
    // Written as a negation so that NaN also gives 0. Fractions are cut off: 2.9 gives 2.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 4294967295.0) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<double> parse_duration(std::string_view description) {
    constexpr std::string_view MARK = "Duration: ";
    // Only the first "Duration: " counts. The text stops at any later one, then at the first
    // comma, and spaces are trimmed because read_decimal refuses them.
    std::size_t at = description.find(MARK);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = description.substr(at + MARK.size());
    rest = rest.substr(0, rest.find(MARK));
    rest = trim_space(rest.substr(0, rest.find(',')));
    std::size_t first = rest.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t second = rest.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    // "H:M:S" needs two colons. A third colon ends the seconds, so "1:2:3:4" reads 3723. "N/A"
    // reads nothing, and "00:01:02.50" gives 62.5.
    std::size_t third = rest.find(':', second + 1);
    std::optional<double> h = read_decimal(rest.substr(0, first));
    std::optional<double> m = read_decimal(rest.substr(first + 1, second - first - 1));
    std::optional<double> s =
        read_decimal(third == std::string_view::npos ? rest.substr(second + 1)
                                                     : rest.substr(second + 1, third - second - 1));
    if (!h || !m || !s) {
        return std::nullopt;
    }
    return (*h * 3600.0 + *m * 60.0) + *s;
}

std::optional<double> number_before(std::string_view line, std::string_view suffix) {
    std::size_t begin = 0;
    // `begin` jumps to size + 1 after the last piece, which ends the loop. The `<=` still lets an
    // empty final piece be looked at.
    while (begin <= line.size()) {
        std::size_t end = line.find(", ", begin);
        std::string_view piece =
            line.substr(begin, end == std::string_view::npos ? end : end - begin);
        begin = end == std::string_view::npos ? line.size() + 1 : end + 2;

        piece = trim_space(piece);
        if (piece.size() < suffix.size() || piece.substr(piece.size() - suffix.size()) != suffix) {
            continue;
        }
        std::string_view number = piece.substr(0, piece.size() - suffix.size());
        std::optional<double> value;
        // A 'k' before the suffix multiplies by 1000: "90k tbr" gives 90000, and "29.97 fps" gives
        // 29.97. The first piece that reads wins.
        if (!number.empty() && number.back() == 'k') {
            value = read_decimal(number.substr(0, number.size() - 1));
            if (value) {
                *value *= 1000.0;
            }
        } else {
            value = read_decimal(number);
        }
        if (value) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<FrameSize> size_token(std::string_view line) {
    std::size_t begin = 0;
    while (begin <= line.size()) {
        // Tokens are cut at spaces, commas, parentheses and brackets. The first "WxH" token with
        // both sides at least 16 wins: "1920x1080" reads, and a token such as "0x1F" reads width 0
        // and is passed over.
        std::size_t end = line.find_first_of(" ,()[]", begin);
        std::string_view token =
            line.substr(begin, end == std::string_view::npos ? end : end - begin);
        begin = end == std::string_view::npos ? line.size() + 1 : end + 1;

        std::size_t x = token.find('x');
        if (x == std::string_view::npos) {
            continue;
        }
        std::optional<std::uint32_t> width = read_u32(token.substr(0, x));
        std::optional<std::uint32_t> height = read_u32(token.substr(x + 1));
        if (width && height && *width >= 16 && *height >= 16) {
            return FrameSize{*width, *height};
        }
    }
    return std::nullopt;
}

PixelAspect pixel_aspect(std::string_view line) {
    constexpr std::string_view SAR = "SAR ";
    constexpr std::string_view DAR = " DAR ";
    // The container's aspect, when it differs from the codec's, is written after the codec's and
    // is the one the encoder uses: the last complete one counts.
    PixelAspect aspect;
    for (std::size_t found = line.find(SAR); found != std::string_view::npos;
         found = line.find(SAR, found + 1)) {
        std::size_t at = found + SAR.size();
        std::optional<std::uint32_t> num = digits_at(line, at);
        if (!num || at >= line.size() || line[at] != ':') {
            continue;
        }
        ++at;
        std::optional<std::uint32_t> den = digits_at(line, at);
        // A match counts only as "SAR n:d DAR " with both numbers nonzero. Otherwise the
        // default-constructed aspect is kept.
        if (!den || line.substr(at, DAR.size()) != DAR || *num == 0 || *den == 0) {
            continue;
        }
        aspect = PixelAspect{*num, *den};
    }
    return aspect;
}

FrameSize shown_size(FrameSize stored, PixelAspect aspect) {
    auto stretched = [](std::uint32_t side, std::uint32_t by, std::uint32_t over) {
        // Computed in double, so side * by cannot overflow. The result is never below 1.
        const double value = std::round(static_cast<double>(side) * by / over);
        return std::max<std::uint32_t>(1, clamp_u32(value));
    };
    // Only one side ever grows. 1440x1080 at 4:3 becomes 1920x1080, and 720x480 at 8:9 becomes
    // 720x540 (480 * 9 / 8).
    if (aspect.num > aspect.den) {
        stored.width = stretched(stored.width, aspect.num, aspect.den);
    } else if (aspect.num < aspect.den) {
        stored.height = stretched(stored.height, aspect.den, aspect.num);
    }
    return stored;
}

double line_rate(std::string_view line) {
    // "fps" is preferred to "tbr". A rate that is missing or outside (0, 1000) falls back to 25.
    std::optional<double> rate = number_before(line, " fps");
    if (!rate) {
        rate = number_before(line, " tbr");
    }
    if (!rate || !(*rate > 0.0 && *rate < 1000.0)) {
        return DEFAULT_RATE;
    }
    return *rate;
}

FrameRate snap_rate(double rate) {
    // The x/1001 rates are tried first. 29.97 lies within 0.01 of 30000/1001 (29.97003) and
    // becomes 30000/1001, 25.0 becomes 25/1, and 12.5 becomes 12500/1000.
    for (std::uint32_t num : {24000u, 30000u, 60000u, 120000u}) {
        if (near(rate, static_cast<double>(num) / 1001.0)) {
            return {num, 1001};
        }
    }
    if (near(rate, std::round(rate))) {
        return {clamp_u32(std::round(rate)), 1};
    }
    return {clamp_u32(std::round(rate * 1000.0)), 1000};
}

std::uint64_t clip_frame_count(FrameRate rate, double duration) {
    double frames =
        std::round(static_cast<double>(rate.num) / static_cast<double>(rate.den) * duration);
    // At least one frame, also for a NaN or zero duration, and capped at the largest 64-bit count.
    // For example, 30000/1001 over 10.01 s gives 300.
    if (std::isnan(frames) || frames < 1.0) {
        return 1;
    }
    if (frames >= 18446744073709551615.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(frames);
}

Result<SequenceInfo> describe_video(const std::filesystem::path& path,
                                    std::string_view description) {
    std::optional<InputDescription> input = read_input_description(description);
    if (!input) {
        return fail(UNREADABLE_VIDEO);
    }
    const StreamDescription* video = nullptr;
    bool has_audio = false;
    for (const StreamDescription& stream : input->streams) {
        // Only the first video stream is used, and one marked as an attached picture (cover art)
        // is passed over. Audio is looked for in every stream.
        if (!video && stream.type == "Video" && !contains(stream.details, "attached pic")) {
            video = &stream;
        }
        has_audio = has_audio || stream.type == "Audio";
    }
    if (!video) {
        // Without a video stream, text carrying the refused-format mark gets the format message
        // and anything else the generic one.
        if (contains(description, REFUSED_FORMAT_MARK)) {
            return fail(NOT_A_CLIP_FORMAT);
        }
        return fail(UNREADABLE_VIDEO);
    }
    // Read after the stream's type, where only the encoder's own words stand (a language tag
    // before it could say "8000x8000").
    std::optional<FrameSize> size = size_token(video->details);
    if (!size) {
        return fail(UNREADABLE_VIDEO);
    }
    // Clips are shown, and rendered, at the shape their pixels are drawn at.
    size = shown_size(*size, pixel_aspect(video->details));
    FrameRate rate = snap_rate(line_rate(video->details));
    for (const std::string& side : video->side_data) {
        // A quarter turn swaps the sides after the aspect correction, so a clip stored 1920x1080
        // with "rotation of -90" is shown 1080x1920.
        if (contains(side, "rotation of 90") || contains(side, "rotation of -90") ||
            contains(side, "rotation of 270")) {
            std::swap(size->width, size->height);
            break;
        }
    }
    std::optional<double> duration =
        input->duration_line ? parse_duration(*input->duration_line) : std::nullopt;
    if (!duration) {
        return fail(UNREADABLE_VIDEO);
    }

    std::filesystem::path folder = platform::folder_of(path);
    std::string name = platform::file_name_text(path);
    std::optional<std::string_view> raw_name = platform::last_name(path.native());
    // The stem comes from the raw name's bytes made lossy UTF-8, while the extension is taken from
    // the converted name text.
    std::string stem = platform::lossy_utf8(raw_name ? name_stem(*raw_name) : std::string_view());
    std::optional<std::string_view> ext = name_extension(name);

    SequenceInfo info;
    info.dir = platform::path_text(folder);
    info.prefix = stem;
    // A clip is described as a one-entry range (start = end = 1, no padding, nothing missing), and
    // `count` carries its frame count.
    info.pad = 0;
    info.ext = ext ? std::string(*ext) : std::string();
    info.start = 1;
    info.end = 1;
    info.count = clip_frame_count(rate, *duration);
    info.missing = 0;
    info.width = size->width;
    info.height = size->height;
    info.first_frame = platform::path_text(path);
    info.default_output = platform::path_text(unique_output_path(folder, stem));
    info.other_sequences = 0;
    info.size_mismatch = false;
    info.mode = ShotKind::Video;
    info.files = {info.first_frame};
    info.fps_num = rate.num;
    info.fps_den = rate.den;
    info.duration = *duration;
    info.has_audio = has_audio;
    return info;
}

void probe_video(const std::filesystem::path& path, std::vector<SequenceInfo>& cells,
                 std::vector<std::string>& skipped, std::chrono::milliseconds limit) {
    // Failures are reported by file name, not by full path, and the call then returns without
    // adding a cell.
    auto skip = [&](const std::string& message) {
        skipped.push_back(platform::file_name_text(path) + ": " + message);
    };
    // A named pipe or a device would keep the encoder (and the window waiting for it) blocked.
    if (platform::is_other_than_file(path)) {
        skip(NOT_USABLE);
        return;
    }
    Result<std::filesystem::path> encoder = find_encoder();
    if (!encoder) {
        skip(encoder.error());
        return;
    }
    std::vector<std::string> args{"-hide_banner"};
    for (std::string& option : input_limits(InputKind::Clip)) {
        args.push_back(std::move(option));
    }
    // Only an input is given, so the encoder writes nothing; just its description is wanted.
    args.insert(args.end(), {"-i", path.native()});
    Result<platform::CapturedRun> run =
        platform::run_captured(*encoder, args, limit, platform::TEXT_OUTPUT);
    if (!run) {
        skip("Couldn't start the encoder: " + run.error());
        return;
    }
    if (run->timed_out) {
        skip(TOO_SLOW);
        return;
    }
    // The error stream is read whatever the exit status was; describe_video alone decides whether
    // the text describes a usable clip.
    Result<SequenceInfo> info = describe_video(path, platform::lossy_utf8(run->err));
    if (!info) {
        skip(info.error());
        return;
    }
    cells.push_back(std::move(*info));
}

} // namespace rs::discovery
