/*
 * Holds end_render, the single exit of every render thread.
 */
#include "render/render_end.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "render/render_events.h"

namespace rs::render {

void end_render(RenderJob& job, const std::function<FinalEvent()>& settle) {
    // A folder that cannot be removed is ignored, so the render still ends.
    std::error_code ignored;
    std::filesystem::remove_all(job.temp_folder, ignored);
    FinalEvent event = settle();
    if (job.partial) {
        job.partial->discard();
    }
    job.state->running.exchange(false);
    emit_event(*job.app, event.name, std::move(event.payload));
}

} // namespace rs::render
