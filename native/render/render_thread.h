#pragma once

#include <memory>

#include "render/render_job.h"

namespace rs::render {

// Body of the render thread: checks the request, reads what it needs of the pictures, plans and
// makes the lists and links the final run reads, then runs the encoder and saves the video. Ends
// every render with exactly one final event.
void run_render(std::unique_ptr<RenderJob> job);

} // namespace rs::render
