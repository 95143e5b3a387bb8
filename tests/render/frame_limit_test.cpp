/*
 * Checks too_many_frames on a table of shots at 25 frames a second with retiming on. It gives no
 * message when each shot and their sum fit in 2147483647 frames. When a sequence alone spans more,
 * the message names its first and last frame file. When shots that fit one by one add up beyond
 * the limit, it gives the total instead.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "render/frame_limit.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::render {
namespace {

// Frame numbers run from start to end inclusive, so 1 to 2147483648 is 2147483648 frames. Names
// pad to four digits, as in f_0001.png, while wider numbers print in full.
SequenceInfo sequence(std::uint64_t start, std::uint64_t end) {
    SequenceInfo shot;
    shot.mode = ShotKind::Sequence;
    shot.prefix = "f_";
    shot.pad = 4;
    shot.ext = "png";
    shot.start = start;
    shot.end = end;
    return shot;
}

// At 25/1, 10000000 seconds count as 250000000 frames, so beside a sequence of 2000000000 frames
// the sum is 2250000000. A clip of 1e300 seconds shows as 18446744073709551615, the largest 64-bit
// value.
SequenceInfo clip(double seconds) {
    SequenceInfo shot;
    shot.mode = ShotKind::Video;
    shot.duration = seconds;
    return shot;
}

TEST(TooManyFrames, SaysWhichShotSpansTooFarOrThatTheyAddUpTooFar) {
    struct Case {
        const char* name;
        std::vector<SequenceInfo> cells;
        std::optional<std::string> message;
    } cases[] = {
        {"a sequence of as many frames as a video holds", {sequence(1, 2147483647)}, std::nullopt},
        {"one frame number more",
         {sequence(1, 2147483648)},
         "The frames \"f_0001.png\" to \"f_2147483648.png\" span more time than a video can hold: "
         "2147483648 frames, and a video holds at most 2147483647."},
        {"the widest span there is",
         {sequence(0, UINT64_MAX)},
         "The frames \"f_0000.png\" to \"f_18446744073709551615.png\" span more time than a video "
         "can hold: 18446744073709551616 frames, and a video holds at most 2147483647."},
        {"shots within the limit that add up beyond it",
         {sequence(1, 2000000000), clip(10000000.0)},
         "The shots add up to 2250000000 frames, more time than a video can hold: a video holds "
         "at most 2147483647."},
        {"a clip that claims to last for ages",
         {sequence(1, 10), clip(1e300)},
         "The shots add up to 18446744073709551615 frames, more time than a video can hold: a "
         "video holds at most 2147483647."},
        {"ordinary shots", {sequence(1, 48), clip(4.0)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options;
        options.fps_num = 25;
        options.fps_den = 1;
        options.retime = true;
        options.cells = c.cells;
        EXPECT_EQ(too_many_frames(options), c.message);
    }
}

} // namespace
} // namespace rs::render
