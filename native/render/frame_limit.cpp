/*
 * Checks a request against MAX_VIDEO_FRAMES. A sequence whose frame numbers alone span past the
 * limit is named first; otherwise the shots' counts from cell_frame_count are summed and the total
 * compared.
 */
#include "render/frame_limit.h"

#include <algorithm>

#include "discovery/frame_name.h"
#include "render/encoder_args.h"

using rs::discovery::frame_file_name;
using rs::discovery::MAX_FRAME_PAD;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::render {

std::optional<std::string> too_many_frames(const RenderOptions& options) {
    const std::string most = std::to_string(MAX_VIDEO_FRAMES);
    std::uint64_t total = 0;
    for (const SequenceInfo& cell : options.cells) {
        const std::uint64_t frames = cell_frame_count(options, cell);
        // The span counted exactly: the frame count is rounded to a double's precision, and the
        // widest span wraps around to a count of one.
        const std::uint64_t span = cell.end - cell.start;
        // end ≥ start keeps a reversed range from wrapping into a huge span. With start 1 and end
        // 2147483648, the span 2147483647 means 2147483648 frames, over the limit.
        if (cell.mode.kind() == ShotKind::Sequence && cell.end >= cell.start &&
            span >= MAX_VIDEO_FRAMES) {
            // A span of UINT64_MAX counts 2^64 frames, one more than 64 bits hold, so that count
            // is written out as text.
            const std::string count =
                span == UINT64_MAX ? "18446744073709551616" : std::to_string(span + 1);
            const std::uint64_t pad = std::min(cell.pad, MAX_FRAME_PAD);
            return "The frames \"" + frame_file_name(cell.prefix, cell.start, pad, cell.ext) +
                   "\" to \"" + frame_file_name(cell.prefix, cell.end, pad, cell.ext) +
                   "\" span more time than a video can hold: " + count +
                   " frames, and a video holds at most " + most + ".";
        }
        // The sum saturates at UINT64_MAX instead of wrapping, which still exceeds the limit.
        total = total + frames < total ? UINT64_MAX : total + frames;
    }
    if (total <= MAX_VIDEO_FRAMES) {
        return std::nullopt;
    }
    return "The shots add up to " + std::to_string(total) +
           " frames, more time than a video can hold: a video holds at most " + most + ".";
}

} // namespace rs::render
