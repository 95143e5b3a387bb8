#pragma once

#include <memory>

#include "render/render_job.h"

namespace rs::render {

// Body of the render thread: prepares slideshow pictures and gap lists, starts the final
// encoder run and hands it to monitor_encoder. Ends every render with exactly one final event.
void run_render(std::unique_ptr<RenderJob> job);

} // namespace rs::render
