#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "render/encoder_args.h"
#include "render/render_job.h"
#include "render/render_state.h"

namespace rs::render {

// How a finished encoder run ended: whether with success, the frames its latest progress block
// counted, and its whole error output.
struct RunEnd {
    bool succeeded = false;
    std::uint64_t written = 0;
    std::string error_text;
};

// Runs the encoder on `run`'s arguments, writing the video through the partial file's descriptor
// (never by its name, so nothing put in its place meanwhile can redirect the video). The run sits
// in the slot while it lasts, where a cancel or a close request can end it, and a cancel already
// pending ends it at once; its progress goes out as "render-progress" events, its error output is
// read to its end, and it is reaped before this answers. Fails with the person's message when
// the encoder cannot be found or started.
Result<RunEnd> run_encoder(RenderJob& job, const EncoderRun& run);

// The one place a render takes a cancel request: answers whether one is pending, and leaves none.
// Before the final run, a step only looks at it: the walks over a shot's pictures ask their stop
// check before each picture they reach, and a walk cut short ends the render early, as cancelled
// (with "" for the page); a cancel no step saw ends the final run as soon as it is put in the
// slot (with null). Either way the render's end takes it, so that it cancels this render and no
// later one.
bool take_cancel(RenderState& state);

} // namespace rs::render
