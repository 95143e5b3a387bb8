#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/encoder.h"
#include "records/records.h"

namespace rs::discovery {

// Why a clip cannot be used, after its file name and ": ".
inline constexpr const char* UNREADABLE_VIDEO =
    "Couldn't read that video. Is it a normal MP4 or MOV file?";

// The length in seconds from the encoder's "Duration: h:m:s," line, or nothing.
std::optional<double> parse_duration(std::string_view description);

// The number of the first ", "-separated item of `line` that ends in `suffix` (" fps" or " tbr");
// a 'k' before the suffix means thousands.
std::optional<double> number_before(std::string_view line, std::string_view suffix);

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The first "{width}x{height}" token of a stream line whose sides are both at least 16.
std::optional<FrameSize> size_token(std::string_view line);

// The shape of one stored pixel as shown: width over height.
struct PixelAspect {
    std::uint32_t num = 1;
    std::uint32_t den = 1;
    bool operator==(const PixelAspect&) const = default;
};

// The pixel aspect the encoder gives a stream's frames: the container's own ("SAR a:b DAR c:d"
// after the codec's items) when the line has one, else the codec's ("[SAR a:b DAR c:d]" after
// the size); square when the line names none.
PixelAspect pixel_aspect(std::string_view line);

// The size a stream is shown at: the side its pixels are drawn longer along is stretched by the
// pixel aspect, to the nearest whole pixel (halves up), and the other side is kept, so no stored
// pixel is lost; at least 1, at most the largest 32-bit value.
FrameSize shown_size(FrameSize stored, PixelAspect aspect);

struct FrameRate {
    std::uint32_t num = 0;
    std::uint32_t den = 0;
    bool operator==(const FrameRate&) const = default;
};

// The rate of a stream line: " fps", else " tbr", else 25 when neither gives a usable value.
double line_rate(std::string_view line);

// The rate as a fraction: the NTSC rates, whole numbers, else thousandths.
FrameRate snap_rate(double rate);

// A clip's frame count from its rate and length: at least 1, saturating, 1 for not-a-number.
std::uint64_t clip_frame_count(FrameRate rate, double duration);

// Turns the encoder's description of one clip into a "video" shot, or the reason it cannot. Only
// the description's own lines count, never text from the clip's metadata.
Result<records::SequenceInfo> describe_video(const std::filesystem::path& path,
                                             std::string_view description);

// Runs the encoder on one clip and appends either a "video" shot to `cells` or
// "{file name}: {message}" to `skipped`. Only regular files (links followed) are read, and only
// as clip formats; a run that takes longer than `limit` is ended.
void probe_video(const std::filesystem::path& path, std::vector<records::SequenceInfo>& cells,
                 std::vector<std::string>& skipped,
                 std::chrono::milliseconds limit = ENCODER_WAIT_LIMIT);

} // namespace rs::discovery
