#include "render/render_thread.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/new_file.h"
#include "platform/process.h"
#include "records/records.h"
#include "render/early_end.h"
#include "render/encoder_args.h"
#include "render/encoder_runner.h"
#include "render/encoder_slot.h"
#include "render/picture_survey.h"
#include "render/preparation_plan.h"
#include "render/preparation_steps.h"
#include "render/render_end.h"
#include "render/render_events.h"
#include "render/request_checks.h"
#include "render/run_outcome.h"

using rs::records::json_string;

namespace rs::render {

namespace {

// The final event of an early end.
FinalEvent final_event(const EarlyEnd& end) {
    if (end.cancelled) {
        return {"render-cancelled", json_string("")};
    }
    return {"render-error", json_string(end.message)};
}

// The final run: the graph written beside the arguments that name it, the encoder run to its
// end, and the render ended by what the run left. `ended_here` tells run_render that the render
// has had its end.
std::optional<EarlyEnd> make_the_video(RenderJob& job, const PreparedInputs& inputs,
                                       bool& ended_here) {
    emit_event(*job.app, "render-stage", json_string("Making the video\u2026"));
    const std::filesystem::path graph_path = job.temp_folder / "graph.txt";
    const EncoderRun run =
        build_encoder_args(job.options, inputs, graph_path, platform::SHARED_FILE_PATH);
    if (Status written = platform::write_new_file(graph_path, run.graph); !written) {
        return error_end("Couldn't write temp file: " + written.error());
    }
    Result<RunEnd> ended = run_encoder(job, run);
    if (!ended) {
        return error_end(ended.error());
    }
    ended_here = true;
    end_render(job, [&] { return event_after_run(job, run, *ended); });
    return std::nullopt;
}

// The render from its request to its end: validate, survey the pictures, plan, carry out the
// plan, make the video. An end before the video is made comes back as a value.
std::optional<EarlyEnd> render(RenderJob& job, bool& ended_here) {
    if (auto end = validate_request(job)) {
        return end;
    }
    PictureSurvey survey;
    if (auto end = survey_pictures(job, survey)) {
        return end;
    }
    const PreparationPlan plan = plan_preparation(job.options, survey, job.temp_folder);
    if (auto end = carry_out(job, plan)) {
        return end;
    }
    return make_the_video(job, plan.inputs, ended_here);
}

} // namespace

void run_render(std::unique_ptr<RenderJob> job) {
    bool ended_here = false;
    std::optional<EarlyEnd> end;
    try {
        end = render(*job, ended_here);
    } catch (const std::exception& error) {
        // The program must go on and the page must hear the end, whatever went wrong here.
        end = error_end(std::string("Couldn't make the video: ") + error.what());
    } catch (...) {
        end = error_end("Couldn't make the video.");
    }
    if (end && !ended_here) {
        // The slot is empty at every planned early end; after a surprise it may not be.
        clear_slot(*job->state);
        take_cancel(*job->state);
        end_render(*job, [&end] { return final_event(*end); });
    }
}

} // namespace rs::render
