#pragma once

#include <optional>

#include "render/early_end.h"
#include "render/render_job.h"

namespace rs::render {

// The render's first steps, before any picture is read: the partial file, made by the render
// itself, which also shows at once whether the output's folder can be written; that the clips,
// the soundtrack and every frame are ordinary files, since a named pipe in their place would hold
// the encoder and a device would feed it without end; that frame numbers are at most 18 digits
// wide, since wider names cannot be formatted without running out of memory; and that the video
// asked for can hold its frames.
std::optional<EarlyEnd> validate_request(RenderJob& job);

} // namespace rs::render
