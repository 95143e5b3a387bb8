#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "discovery/picture_size.h"
#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

// How the frames of one sequence shot are shown as they are meant to be seen. The encoder turns
// a sequence by the orientation of its first frame alone, so the render turns every frame
// itself. The final run can turn the frames only when they are all alike (one orientation, one
// size, one pixel form): its turning filters keep the size and form of the first frame. Then
// `common` is their orientation; otherwise each frame stored other than upright is read from a
// copy made upright.
struct FrameTurns {
    discovery::Orientation common = discovery::UPRIGHT;
    // Frame numbers stored in another orientation than the common one, with theirs.
    std::vector<std::pair<std::uint64_t, discovery::Orientation>> others;
    // Every frame number with a file, in increasing order.
    std::vector<std::uint64_t> present;
    // Whether a frame may keep transparency in its palette (discovery::PictureHeader's
    // palette_alpha), which the render must turn black itself.
    bool palette_alpha = false;

    bool needed() const { return common != discovery::UPRIGHT || !others.empty(); }
};

// Reads the header of every existing frame of a sequence shot: a JPEG or TIFF frame's
// orientation, a PNG or TGA frame's palette. The scan reads only the first and the last frame,
// so this is where a frame between them that the app cannot use is found: fails with the
// person's message naming the first such frame; nothing when `stop` answered true. A frame whose
// header cannot be read at all counts as upright: the encoder's run reports it.
Result<std::optional<FrameTurns>> read_frame_turns(const records::SequenceInfo& cell,
                                                   const StopCheck& stop);

// The message that ends a render at a slideshow picture the app cannot use.
std::string unusable_picture_message(const std::string& name, const std::string& reason);

// The message that ends a render at a sequence frame the app cannot use:
// Couldn't use the frame "f_0003.tif": the app can't use JPEG-compressed TIFF pictures.
std::string unusable_frame_message(const std::string& name, const std::string& reason);

} // namespace rs::render
