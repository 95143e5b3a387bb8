#pragma once

#include <optional>

#include "render/early_end.h"
#include "render/preparation_plan.h"
#include "render/render_job.h"

namespace rs::render {

// Carries out a preparation plan in the render's temporary folder: the links to deep folders,
// then the class lists, then the gap lists. A file that cannot be made, or a name that cannot go
// into a list, ends the render with the person's message; a cancel while the lists are made ends
// it too.
std::optional<EarlyEnd> carry_out(RenderJob& job, const PreparationPlan& plan);

} // namespace rs::render
