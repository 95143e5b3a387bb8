/*
 * Turns the survey into a PreparationPlan without touching any file. plan_preparation walks the
 * shots by index, sending a surveyed sequence to plan_sequence and a slideshow to plan_class_lists
 * once its pictures have ticks. plan_sequence may plan a folder link, then either splits the
 * frames into class lists or records one turn and, with frames missing, a gap list. Every file is
 * named in the temporary folder by shot index, and by class index for class lists, so no two shots
 * share a name.
 */
#include "render/preparation_plan.h"

#include <algorithm>
#include <string>

#include "render/sequence_frames.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// The encoder's numbered-picture reader holds a frame's path in 1,024 bytes and cuts a longer one,
// and then finds no frame or another file.
constexpr std::size_t NUMBERED_READER_PATH = 1024;

// Whether the longest path the numbered-picture reader makes of the shot's pattern (a '%' of the
// folder and the prefix written twice) is too long for it.
bool too_deep_for_the_reader(const SequenceInfo& cell) {
    // Each '%' counts twice, since the pattern writes it as "%%".
    auto with_percents_doubled = [](const std::string& text) {
        return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
    };
    // The widest number the reader may write: the pad, the last frame's digit count, or 5,
    // whichever is largest; pad 3 with end 1200 gives 5.
    const std::size_t digits =
        std::max<std::size_t>({cell.pad, std::to_string(cell.end).size(), 5});
    // A 900-byte folder, a 100-byte prefix, 5 digits and a 3-byte extension give 900+1+100+5+1+3 =
    // 1010, under the limit.
    const std::size_t longest = with_percents_doubled(cell.dir) + 1 +
                                with_percents_doubled(cell.prefix) + digits + 1 + cell.ext.size();
    // A length of exactly 1,024 already counts as too long.
    return longest >= NUMBERED_READER_PATH;
}

// One list for each class of a shot's pictures, "pictures{index}-{class}.txt", and the final
// run's input for each. The shot lasts `end_tick` ticks; the class holding its last picture names
// that picture again at the end.
void plan_class_lists(std::size_t index, const std::vector<ShotPicture>& pictures,
                      std::uint64_t end_tick, const ListClock& clock, const fs::path& temp_folder,
                      PreparationPlan& plan) {
    std::vector<ClassInput>& inputs = plan.inputs.picture_classes[index];
    const std::vector<PictureClass> classes = picture_classes(pictures);
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const PictureClass& picture_class = classes[c];
        // The class holds the shot's last picture when its final member is the last index.
        const bool holds_last = picture_class.members.back() + 1 == pictures.size();
        PictureList list{
            temp_folder / ("pictures" + std::to_string(index) + "-" + std::to_string(c) + ".txt"),
            class_entries(pictures, picture_class), end_tick,
            holds_last ? ListEnd::LastPictureNamedAgain : ListEnd::LastPictureOnce};
        // One member that may keep palette transparency makes the whole class RGBA, since the
        // class is read as one input.
        const bool palette_alpha =
            std::any_of(picture_class.members.begin(), picture_class.members.end(),
                        [&](std::size_t member) { return pictures[member].palette_alpha; });
        inputs.push_back({list.file, picture_class.orientation,
                          clock.microseconds(list.entries.front().tick), picture_class.format,
                          palette_alpha});
        plan.picture_lists.push_back(std::move(list));
    }
}

void plan_sequence(const SequenceInfo& cell, std::size_t index, const FrameSurvey& frames,
                   const ListClock& clock, const fs::path& temp_folder, PreparationPlan& plan) {
    fs::path folder = cell.dir;
    // A deep folder is read through temp_folder/frames{index}; the link is only planned here, and
    // carry_out makes it.
    if (too_deep_for_the_reader(cell)) {
        folder = temp_folder / ("frames" + std::to_string(index));
        plan.links.push_back({folder, fs::path(cell.dir)});
        plan.inputs.frame_folders[index] = folder;
    }
    if (frames.palette_alpha) {
        plan.inputs.palette_alpha.insert(index);
    }
    // Built from `folder`, so the frame paths go through the link when one is planned.
    const std::vector<ShotPicture> pictures = sequence_pictures(cell, folder, frames);
    const std::vector<PictureClass> classes = picture_classes(pictures);
    // Several orientations replace the numbered pattern, the turn and the gap list with class
    // lists; frames 10 to 19 last 19 - 10 + 1 = 10 ticks.
    if (classes.size() > 1) {
        plan_class_lists(index, pictures, cell.end - cell.start + 1, clock, temp_folder, plan);
        return;
    }
    // With one upright class the shot gets no turn entry at all.
    if (classes.front().orientation != discovery::UPRIGHT) {
        plan.inputs.frame_turns[index] = classes.front().orientation;
    }
    // Only a sequence with missing frames gets a gap list, naming the present frames through the
    // same folder.
    if (cell.missing != 0) {
        const fs::path list = temp_folder / ("gaps" + std::to_string(index) + ".txt");
        plan.gap_lists.push_back({list, index, folder, frames.present});
        plan.inputs.gap_lists[index] = list;
    }
}

} // namespace

PreparationPlan plan_preparation(const RenderOptions& options, const PictureSurvey& survey,
                                 const fs::path& temp_folder) {
    const ListClock clock{options.fps_num, options.fps_den};
    PreparationPlan plan;
    for (std::size_t index = 0; index < options.cells.size(); ++index) {
        const SequenceInfo& cell = options.cells[index];
        if (auto surveyed = survey.sequences.find(index); surveyed != survey.sequences.end()) {
            plan_sequence(cell, index, surveyed->second, clock, temp_folder, plan);
        } else if (auto shown = survey.slideshows.find(index); shown != survey.slideshows.end()) {
            // A copy: the survey stays const and its ticks stay unset.
            std::vector<ShotPicture> pictures = shown->second;
            const std::uint64_t hold = hold_milliseconds(cell.hold);
            for (std::size_t number = 0; number < pictures.size(); ++number) {
                // Picture n starts at slideshow_tick(n); the shot ends at the tick one past its
                // last picture.
                pictures[number].tick = slideshow_tick(number, hold, clock);
            }
            plan_class_lists(index, pictures, slideshow_tick(pictures.size(), hold, clock), clock,
                             temp_folder, plan);
        }
    }
    return plan;
}

} // namespace rs::render
