#pragma once

#include <optional>

#include "render/early_end.h"
#include "render/preparation_plan.h"
#include "render/render_job.h"

namespace rs::render {

// Reads what the plan needs of the shots' pictures, and refuses the first one the app cannot use
// before any video is made. First every sequence's frames, each frame's header: so a frame the
// app cannot use ends the render before any picture stage. Then each slideshow's pictures, each
// announced by its "Preparing picture {k} of {n}…" stage (one for every slideshow picture of the
// request): that the app can use it as its header tells, and that it is an ordinary file. A
// picture whose header cannot be read is left to the final run, whose reason the render reports.
std::optional<EarlyEnd> survey_pictures(RenderJob& job, PictureSurvey& survey);

} // namespace rs::render
