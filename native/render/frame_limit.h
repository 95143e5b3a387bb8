#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace rs::render {

// The most frames a video can hold: the H.264 and HEVC encoders count a video's frames in a signed
// 32-bit number. A request for more cannot be made, however few of its frames exist: the encoder
// would fail on the timing of frame numbers that far apart, or stop early and leave a short video.
inline constexpr std::uint64_t MAX_VIDEO_FRAMES = 2147483647;

// Why the request asks for more frames than a video can hold, naming the sequence whose frame
// numbers span too far: "The frames "s_0001.png" to "s_9999999999.png" span more time than a
// video can hold: 9999999999 frames, and a video holds at most 2147483647."; or the total of all
// shots. Nothing for a request within the limit.
std::optional<std::string> too_many_frames(const records::RenderOptions& options);

} // namespace rs::render
