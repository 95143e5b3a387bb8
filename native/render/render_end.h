#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "render/render_job.h"

namespace rs::render {

// The one event that ends a render ("render-done", "render-error" or "render-cancelled") with
// its payload as JSON text.
struct FinalEvent {
    std::string_view name;
    std::string payload;
};

// The one way every render ends, once no run of it is left in the slot. Its temporary folder goes
// first; then `settle` decides the final event (it may still read the shots' own files, or save
// the partial file and let go of it); then the partial file, when the render still holds it, is
// removed; `running` is cleared and the final event goes out last. So the page may start again as
// soon as it hears the end, and a close request that waits for `running` finds the files gone.
void end_render(RenderJob& job, const std::function<FinalEvent()>& settle);

} // namespace rs::render
