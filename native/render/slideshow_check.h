#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/concat_list.h"
#include "render/early_end.h"
#include "render/picture_classes.h"
#include "render/render_job.h"

namespace rs::render {

// The "Preparing picture {k} of {n}…" stages of a render: one for each slideshow picture.
struct PictureStages {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Checks the pictures of slideshow shot `index` before the final run reads them, each announced
// by its stage and preceded by a cancel check: that the app can use a picture stored as its header
// tells, and that it is an ordinary file. A picture whose header cannot be read is left to the
// final run, whose reason the render reports. Answers each picture at its place in the shot, with
// how it is stored, in `pictures`; or the early end.
std::optional<EarlyEnd> check_slideshow(RenderJob& job, std::size_t index, PictureStages& stages,
                                        const ListClock& clock, std::vector<ShotPicture>& pictures);

} // namespace rs::render
