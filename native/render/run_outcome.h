#pragma once

#include "render/encoder_args.h"
#include "render/encoder_runner.h"
#include "render/render_end.h"
#include "render/render_job.h"

namespace rs::render {

// The final event of a render whose final run has ended, as end_render's settling step: the
// faults its error output and the shots' files tell (an input without the stream it promised, a
// damaged picture or frame, a video shorter than asked for, even when the encoder reports
// success), a cancel, the encoder's own reason; or, when the video is whole, the video tagged as
// 360° when asked and saved onto the output.
FinalEvent event_after_run(RenderJob& job, const EncoderRun& run, const RunEnd& ended);

} // namespace rs::render
