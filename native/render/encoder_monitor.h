#pragma once

#include <cstdint>

#include "platform/process.h"
#include "render/encoder_args.h"
#include "render/render_job.h"

namespace rs::render {

// Follows the final encoder run to the end of the render: registers the process so a cancel can
// stop it, turns its progress into "render-progress" events, then ends the render through
// end_render: the temporary folder goes, the partial file is saved (or removed, at every end but
// a saved video) and exactly one final event goes out. A run that wrote fewer frames than it was
// asked for is a failure even when the encoder reports success.
void monitor_encoder(RenderJob& job, platform::ChildProcess encoder, const EncoderRun& run);

} // namespace rs::render
