/*
 * Surveys a request's shots in two passes over its cells. The first pass hands each sequence to
 * survey_frames and stores the result in survey.sequences under the shot's index. The second pass
 * checks each slideshow's files into survey.slideshows. Both passes stop on the job's shared
 * cancel flag. The picture-stage total is summed over every slideshow before the second pass, so
 * each stage names the same n.
 */
#include "render/picture_survey.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "discovery/picture_file.h"
#include "discovery/picture_size.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "render/frame_survey.h"
#include "render/input_messages.h"
#include "render/render_events.h"
#include "render/sequence_frames.h"

using rs::discovery::PictureHeader;
using rs::records::json_string;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// The "Preparing picture {k} of {n}…" stages of a render: one for each slideshow picture.
struct PictureStages {
    // Pictures announced so far; it is raised before each stage, so the first stage reads 1.
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// "Preparing picture 3 of 12…"
void emit_picture_stage(RenderJob& job, const PictureStages& stages) {
    emit_event(*job.app, "render-stage",
               json_string("Preparing picture " + std::to_string(stages.done) + " of " +
                           std::to_string(stages.total) + "\u2026"));
}

// Checks one slideshow's files in order, adding one ShotPicture per file to `pictures`; it stops
// at the first cancel or refusal, and the pictures already added stay.
std::optional<EarlyEnd> check_slideshow(RenderJob& job, const SequenceInfo& cell,
                                        PictureStages& stages, std::vector<ShotPicture>& pictures) {
    for (const std::string& picture : cell.files) {
        if (job.state->cancel.load()) {
            return cancelled_end();
        }
        ++stages.done;
        emit_picture_stage(job, stages);
        // A header that cannot be read is no refusal here: the picture goes in upright and with no
        // palette transparency.
        Result<PictureHeader> header = discovery::read_picture_header(picture);
        if (header && !header->refusal.empty()) {
            return error_end(unusable_picture_message(platform::file_name_text(fs::path(picture)),
                                                      header->refusal));
        }
        if (platform::is_other_than_file(picture)) {
            return error_end(not_a_file_message(picture));
        }
        // The tick stays 0 until plan_preparation sets it; when picture_format_in gives no format,
        // PNG is assumed.
        pictures.push_back(
            {0, fs::path(picture), header ? header->orientation : discovery::UPRIGHT,
             discovery::picture_format_in(picture).value_or(discovery::PictureFormat::Png),
             header && header->palette_alpha});
    }
    return std::nullopt;
}

} // namespace

std::optional<EarlyEnd> survey_pictures(RenderJob& job, PictureSurvey& survey) {
    const std::vector<SequenceInfo>& cells = job.options.cells;
    RenderState& state = *job.state;
    // Passed to survey_frames, which can cut a long frame survey short when a cancel sets the
    // flag.
    const StopCheck stop = [&state] { return state.cancel.load(); };
    for (std::size_t index = 0; index < cells.size(); ++index) {
        if (!is_sequence(cells[index])) {
            continue;
        }
        Result<std::optional<FrameSurvey>> frames = survey_frames(cells[index], stop);
        if (!frames) {
            return error_end(frames.error());
        }
        // No error and no survey means the stop check fired.
        if (!frames->has_value()) {
            return cancelled_end();
        }
        survey.sequences.emplace(index, std::move(**frames));
    }

    PictureStages stages;
    for (const SequenceInfo& cell : cells) {
        // Counted over all slideshows first: with slideshows of 3 and 9 pictures, every stage
        // reads "of 12".
        if (cell.mode.kind() == ShotKind::Slideshow) {
            stages.total += cell.files.size();
        }
    }
    for (std::size_t index = 0; index < cells.size(); ++index) {
        if (cells[index].mode.kind() != ShotKind::Slideshow) {
            continue;
        }
        if (auto end = check_slideshow(job, cells[index], stages, survey.slideshows[index])) {
            return end;
        }
    }
    return std::nullopt;
}

} // namespace rs::render
