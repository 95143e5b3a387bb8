#pragma once

#include "base/app_handle.h"
#include "base/result.h"
#include "records/records.h"
#include "render/render_state.h"

namespace rs::render {

// Checks a render request, prepares an empty render temporary folder and starts the render
// thread. Answers before any encoder runs; everything later reaches the page as events.
Status start_render(AppHandle& app, RenderState& state, records::RenderOptions opts);

// Asks a running render to stop and ends the encoder process it is running now. Never fails.
void cancel_render(RenderState& state);

} // namespace rs::render
