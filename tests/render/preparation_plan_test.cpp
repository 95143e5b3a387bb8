/*
 * Checks plan_preparation, which turns a render request and a survey of its pictures into the work
 * needed before the final run. That work is links to deep folders, gap lists for sequences with
 * missing frames, picture lists that read a shot in classes, and the inputs the final run uses.
 * Survey entries are keyed by the shot's index in the request, and the plan reuses that index in
 * its file names and input maps, as in gaps0.txt, pictures1-0.txt and frames2. shapes_of and
 * class_inputs flatten the plan, so each case compares as a table.
 */
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/preparation_plan.h"

using rs::discovery::Orientation;
using rs::discovery::PictureFormat;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

// Every planned list, gap file and link is expected under this folder.
const fs::path TEMP = "/tmp/render-7";

// count is the span less the missing frames: sequence(1, 5, 2) has three frames.
SequenceInfo sequence(std::uint64_t start, std::uint64_t end, std::uint64_t missing = 0,
                      std::string dir = "/photos") {
    SequenceInfo cell;
    cell.dir = std::move(dir);
    cell.prefix = "IMG_";
    cell.pad = 4;
    cell.ext = "jpg";
    cell.start = start;
    cell.end = end;
    cell.count = end - start + 1 - missing;
    cell.missing = missing;
    return cell;
}

SequenceInfo slideshow(std::vector<std::string> files, double hold) {
    SequenceInfo cell;
    cell.mode = ShotKind::Slideshow;
    cell.files = std::move(files);
    cell.count = cell.files.size();
    cell.hold = hold;
    return cell;
}

// A video shot holds a place in the request, which shifts the indices of the shots after it.
SequenceInfo clip() {
    SequenceInfo cell;
    cell.mode = ShotKind::Video;
    cell.files = {"/clips/a.mp4"};
    return cell;
}

// At 25 frames a second one tick is 40000 microseconds, which is the unit of the class offsets
// below.
RenderOptions request(std::vector<SequenceInfo> cells) {
    RenderOptions options;
    options.cells = std::move(cells);
    options.fps_num = 25;
    options.fps_den = 1;
    return options;
}

// A list as the plan names it: its file's name, each entry as "tick name", its end and whether
// its last picture is named again.
struct ListShape {
    std::string file;
    std::vector<std::string> entries;
    std::uint64_t end_tick = 0;
    bool named_again = false;
};

// Keeps only each list's file name, so the folder part is checked in other tests.
std::vector<ListShape> shapes_of(const PreparationPlan& plan) {
    std::vector<ListShape> shapes;
    for (const PictureList& list : plan.picture_lists) {
        ListShape shape{list.file.filename().string(),
                        {},
                        list.end_tick,
                        list.end == ListEnd::LastPictureNamedAgain};
        for (const ListEntry& entry : list.entries) {
            shape.entries.push_back(std::to_string(entry.tick) + " " + entry.path.string());
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// What the final run reads of each shot read in classes: per class, its turn and where its first
// picture starts, in microseconds.
std::map<std::size_t, std::vector<std::pair<Orientation, std::uint64_t>>>
class_inputs(const PreparationPlan& plan) {
    std::map<std::size_t, std::vector<std::pair<Orientation, std::uint64_t>>> inputs;
    for (const auto& [index, classes] : plan.inputs.picture_classes) {
        for (const ClassInput& input : classes) {
            inputs[index].push_back({input.orientation, input.offset});
        }
    }
    return inputs;
}

TEST(PreparationPlan, SequencesAreReadWholeTurnedOrInClasses) {
    struct Case {
        const char* name;
        SequenceInfo cell;
        FrameSurvey turns;
        // The turn of a shot read as one input; none when upright or read in classes.
        std::map<std::size_t, Orientation> frame_turns;
        std::vector<ListShape> lists;
        std::map<std::size_t, std::vector<std::pair<Orientation, std::uint64_t>>> classes;
        // The frames a gap list names, when the shot has one.
        std::vector<std::uint64_t> gap_frames;
    };
    // A shot needs class lists only when its orientations differ. Each class then gets
    // pictures<shot>-<class>.txt, with entries at their ticks and an end tick equal to the span,
    // for example 3 for frames 10 to 12. The class holding the final frame names it again, even
    // when it comes first. A class's offset is its first member's tick × 40000. With missing
    // frames and two orientations, the classes carry the gaps, and class 1 starts at tick 2, which
    // gives 80000.
    const Case cases[] = {
        {"upright frames are read through their numbers",
         sequence(1, 4),
         {{1, 2, 3, 4}, {1, 1, 1, 1}},
         {},
         {},
         {},
         {}},
        {"frames all stored turned are turned by the graph",
         sequence(1, 3),
         {{1, 2, 3}, {6, 6, 6}},
         {{0, 6}},
         {},
         {},
         {}},
        {"frames in two orientations are read in two classes",
         sequence(1, 4),
         {{1, 2, 3, 4}, {1, 6, 1, 6}},
         {},
         {{"pictures0-0.txt", {"0 /photos/IMG_0001.jpg", "2 /photos/IMG_0003.jpg"}, 4, false},
          {"pictures0-1.txt", {"1 /photos/IMG_0002.jpg", "3 /photos/IMG_0004.jpg"}, 4, true}},
         {{0, {{1, 0}, {6, 40000}}}},
         {}},
        {"the class holding the last frame names it again, whichever class comes first",
         sequence(10, 12),
         {{10, 11, 12}, {8, 1, 8}},
         {},
         {{"pictures0-0.txt", {"0 /photos/IMG_0010.jpg", "2 /photos/IMG_0012.jpg"}, 3, true},
          {"pictures0-1.txt", {"1 /photos/IMG_0011.jpg"}, 3, false}},
         {{0, {{8, 0}, {1, 40000}}}},
         {}},
        {"missing upright frames are held by a gap list",
         sequence(1, 5, 2),
         {{1, 3, 5}, {1, 1, 1}},
         {},
         {},
         {},
         {1, 3, 5}},
        {"missing frames all turned alike: one turned input and a gap list",
         sequence(1, 5, 2),
         {{1, 3, 5}, {3, 3, 3}},
         {{0, 3}},
         {},
         {},
         {1, 3, 5}},
        {"missing frames in two orientations: the classes hold the gaps, no gap list",
         sequence(1, 5, 2),
         {{1, 3, 5}, {1, 6, 1}},
         {},
         {{"pictures0-0.txt", {"0 /photos/IMG_0001.jpg", "4 /photos/IMG_0005.jpg"}, 5, true},
          {"pictures0-1.txt", {"2 /photos/IMG_0003.jpg"}, 5, false}},
         {{0, {{1, 0}, {6, 80000}}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureSurvey survey;
        survey.sequences.emplace(0, c.turns);
        const PreparationPlan plan = plan_preparation(request({c.cell}), survey, TEMP);
        EXPECT_TRUE(plan.links.empty());
        // A turn is recorded only when every frame shares one orientation other than 1.
        EXPECT_EQ(plan.inputs.frame_turns, c.frame_turns);
        const std::vector<ListShape> lists = shapes_of(plan);
        ASSERT_EQ(lists.size(), c.lists.size());
        for (std::size_t i = 0; i < lists.size(); ++i) {
            SCOPED_TRACE("list " + std::to_string(i));
            EXPECT_EQ(lists[i].file, c.lists[i].file);
            EXPECT_EQ(lists[i].entries, c.lists[i].entries);
            EXPECT_EQ(lists[i].end_tick, c.lists[i].end_tick);
            EXPECT_EQ(lists[i].named_again, c.lists[i].named_again);
        }
        EXPECT_EQ(class_inputs(plan), c.classes);
        // A gap list appears only when frames are missing and the shot is read as one input. Its
        // present field holds frame numbers, not ticks.
        if (c.gap_frames.empty()) {
            EXPECT_TRUE(plan.gap_lists.empty());
            EXPECT_TRUE(plan.inputs.gap_lists.empty());
        } else {
            ASSERT_EQ(plan.gap_lists.size(), 1U);
            EXPECT_EQ(plan.gap_lists[0].file, TEMP / "gaps0.txt");
            EXPECT_EQ(plan.gap_lists[0].folder, "/photos");
            EXPECT_EQ(plan.gap_lists[0].present, c.gap_frames);
            EXPECT_EQ(plan.inputs.gap_lists.at(0), TEMP / "gaps0.txt");
        }
    }
}

TEST(PreparationPlan, SlideshowsAreReadInClassesOfOneOrientationAndFormat) {
    const SequenceInfo shot = slideshow({"/p/a.jpg", "/p/b.png", "/p/c.jpg", "/p/d.jpg"}, 0.5);
    PictureSurvey survey;
    // The clip takes index 0, so the slideshow is keyed 1. The fifth field, set only for b.png,
    // becomes that class's palette_alpha.
    survey.slideshows[1] = {{0, "/p/a.jpg", 1, PictureFormat::Jpeg},
                            {0, "/p/b.png", 1, PictureFormat::Png, true},
                            {0, "/p/c.jpg", 6, PictureFormat::Jpeg},
                            {0, "/p/d.jpg", 1, PictureFormat::Jpeg}};
    const PreparationPlan plan = plan_preparation(request({clip(), shot}), survey, TEMP);

    // Each picture lasts half a second: 12.5 frames at 25 a second, its start on the nearest.
    const std::vector<ListShape> lists = shapes_of(plan);
    ASSERT_EQ(lists.size(), 3U);
    EXPECT_EQ(lists[0].file, "pictures1-0.txt");
    EXPECT_EQ(lists[0].entries, (std::vector<std::string>{"0 /p/a.jpg", "38 /p/d.jpg"}));
    EXPECT_TRUE(lists[0].named_again);
    EXPECT_EQ(lists[1].file, "pictures1-1.txt");
    EXPECT_EQ(lists[1].entries, (std::vector<std::string>{"13 /p/b.png"}));
    EXPECT_EQ(lists[2].file, "pictures1-2.txt");
    EXPECT_EQ(lists[2].entries, (std::vector<std::string>{"25 /p/c.jpg"}));
    for (const ListShape& list : lists) {
        // Four pictures of 12.5 frames each end every class list at tick 50.
        EXPECT_EQ(list.end_tick, 50U);
    }
    EXPECT_FALSE(lists[1].named_again);
    EXPECT_FALSE(lists[2].named_again);

    const std::vector<ClassInput>& inputs = plan.inputs.picture_classes.at(1);
    ASSERT_EQ(inputs.size(), 3U);
    EXPECT_EQ(inputs[0].format, PictureFormat::Jpeg);
    EXPECT_FALSE(inputs[0].palette_alpha);
    EXPECT_EQ(inputs[1].format, PictureFormat::Png);
    EXPECT_TRUE(inputs[1].palette_alpha);
    // Offsets are the first member's tick × 40000: b.png at tick 13 gives 520000, and c.jpg at 25
    // gives 1000000.
    EXPECT_EQ(inputs[1].offset, 520000U);
    EXPECT_EQ(inputs[2].orientation, 6);
    EXPECT_EQ(inputs[2].offset, 1000000U);

    // The clip needs nothing prepared.
    EXPECT_TRUE(plan.links.empty());
    EXPECT_TRUE(plan.gap_lists.empty());
    EXPECT_TRUE(plan.inputs.frame_turns.empty());
    EXPECT_EQ(plan.inputs.picture_classes.count(0), 0U);
}

TEST(PreparationPlan, AFolderTooDeepForTheNumberedReaderIsReadThroughALink) {
    // A folder name of 1100 characters; only this depth of folder is expected to get a link.
    const std::string deep = "/photos/" + std::string(1100, 'd');
    struct Case {
        const char* name;
        std::string dir;
        FrameSurvey turns;
        std::uint64_t missing;
        bool linked;
    };
    const Case cases[] = {
        {"a shallow folder is read where it is", "/photos", {{1, 2, 3}, {1, 1, 1}}, 0, false},
        {"a deep folder through its link", deep, {{1, 2, 3}, {1, 1, 1}}, 0, true},
        {"a deep folder's gap list names the link", deep, {{1, 3}, {1, 1}}, 1, true},
        {"a deep folder's classes name the link", deep, {{1, 2, 3}, {1, 6, 1}}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureSurvey survey;
        survey.sequences.emplace(2, c.turns);
        const PreparationPlan plan = plan_preparation(
            request({clip(), clip(), sequence(1, 3, c.missing, c.dir)}), survey, TEMP);
        // Once a shot is linked, its gap list and class entries must name TEMP/frames<index>
        // instead of the original folder.
        const fs::path through = c.linked ? TEMP / "frames2" : fs::path("/photos");
        if (c.linked) {
            ASSERT_EQ(plan.links.size(), 1U);
            EXPECT_EQ(plan.links[0].link, TEMP / "frames2");
            EXPECT_EQ(plan.links[0].target, c.dir);
            EXPECT_EQ(plan.inputs.frame_folders.at(2), TEMP / "frames2");
        } else {
            EXPECT_TRUE(plan.links.empty());
            EXPECT_TRUE(plan.inputs.frame_folders.empty());
        }
        for (const GapList& gaps : plan.gap_lists) {
            EXPECT_EQ(gaps.folder, through);
            EXPECT_EQ(gaps.file, TEMP / "gaps2.txt");
        }
        for (const PictureList& list : plan.picture_lists) {
            for (const ListEntry& entry : list.entries) {
                EXPECT_EQ(entry.path.parent_path(), through);
            }
        }
    }
}

TEST(PreparationPlan, TransparencyKeptInAPaletteIsMadeRgbaFirst) {
    PictureSurvey survey;
    // The third survey field is set for shots 0 and 2, so only they land in palette_alpha. Shot 2
    // also has two orientations, so it is read in classes, and every one of its classes carries
    // the flag.
    survey.sequences.emplace(0, FrameSurvey{{1, 2}, {1, 1}, true});
    survey.sequences.emplace(1, FrameSurvey{{1, 2}, {1, 1}, false});
    survey.sequences.emplace(2, FrameSurvey{{1, 2}, {1, 6}, true});
    const PreparationPlan plan =
        plan_preparation(request({sequence(1, 2), sequence(1, 2), sequence(1, 2)}), survey, TEMP);
    EXPECT_EQ(plan.inputs.palette_alpha, (std::set<std::size_t>{0, 2}));
    for (const ClassInput& input : plan.inputs.picture_classes.at(2)) {
        EXPECT_TRUE(input.palette_alpha);
    }
}

} // namespace
} // namespace rs::render
