#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "discovery/picture_orientation.h"
#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

// How the frames of one sequence shot are stored. The encoder turns a sequence by the orientation
// of its first frame alone, so the render turns every frame itself, by the orientation its header
// tells.
struct FrameSurvey {
    // Every frame number with a file, in increasing order.
    std::vector<std::uint64_t> present;
    // The orientation each of those frames is stored in: upright where its header cannot tell.
    std::vector<discovery::Orientation> orientations;
    // Whether a frame may keep transparency in its palette (discovery::PictureHeader's
    // palette_alpha), which the render must turn black itself.
    bool palette_alpha = false;
};

// Reads the header of every existing frame of a sequence shot: a JPEG or TIFF frame's
// orientation, a PNG or TGA frame's palette. The scan reads only the first and the last frame,
// so this is where a frame between them that the app cannot use is found: fails with the
// person's message naming the first such frame; nothing when `stop` answered true. A frame whose
// header cannot be read at all counts as upright: the encoder's run reports it.
Result<std::optional<FrameSurvey>> survey_frames(const records::SequenceInfo& cell,
                                                 const StopCheck& stop);

} // namespace rs::render
