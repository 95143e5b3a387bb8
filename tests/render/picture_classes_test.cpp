/*
 * Checks how a shot's pictures are grouped into classes by orientation and format, how a
 * sequence's existing frames become pictures with ticks, and how slideshow holds become
 * milliseconds and start ticks. pictures_of builds inputs whose tick and path both come from their
 * position, so class members and entry paths can be read straight off the expected tables. The
 * tests chain the calls as the code allows: sequence_pictures feeds picture_classes, and a class
 * from picture_classes feeds class_entries.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/picture_classes.h"

using rs::discovery::Orientation;
using rs::discovery::PictureFormat;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::render {
namespace {

constexpr PictureFormat JPEG = PictureFormat::Jpeg;
constexpr PictureFormat PNG = PictureFormat::Png;
constexpr PictureFormat TIFF = PictureFormat::Tiff;

// A shot's pictures one tick apart, named by their place: "0", "1", ...
std::vector<ShotPicture>
pictures_of(const std::vector<std::pair<Orientation, PictureFormat>>& how) {
    std::vector<ShotPicture> pictures;
    for (std::size_t i = 0; i < how.size(); ++i) {
        pictures.push_back({i, std::to_string(i), how[i].first, how[i].second});
    }
    return pictures;
}

TEST(PictureClasses, OneClassForEachOrientationAndFormat) {
    struct Case {
        const char* name;
        std::vector<std::pair<Orientation, PictureFormat>> pictures;
        // Per class: its orientation, format and members.
        std::vector<PictureClass> classes;
    };
    // Classes come in the order their first member appears, and members are indices into the input
    // in input order. In the third case, orientation 8 appears first, so its class, with members 0
    // and 4, is class 0. Pictures that differ in format alone still split, as the fourth case
    // shows. The last case shows that an empty input gives no classes.
    const Case cases[] = {
        {"alike", {{1, JPEG}, {1, JPEG}, {1, JPEG}}, {{1, JPEG, {0, 1, 2}}}},
        {"every other turned",
         {{1, JPEG}, {6, JPEG}, {1, JPEG}, {6, JPEG}},
         {{1, JPEG, {0, 2}}, {6, JPEG, {1, 3}}}},
        {"classes in the order of their first pictures",
         {{8, JPEG}, {1, JPEG}, {3, JPEG}, {1, JPEG}, {8, JPEG}},
         {{8, JPEG, {0, 4}}, {1, JPEG, {1, 3}}, {3, JPEG, {2}}}},
        {"formats apart, each with its own decoder",
         {{1, PNG}, {1, JPEG}, {1, PNG}, {1, TIFF}},
         {{1, PNG, {0, 2}}, {1, JPEG, {1}}, {1, TIFF, {3}}}},
        {"orientation and format together",
         {{6, JPEG}, {6, TIFF}, {1, TIFF}, {6, JPEG}},
         {{6, JPEG, {0, 3}}, {6, TIFF, {1}}, {1, TIFF, {2}}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PictureClass> classes = picture_classes(pictures_of(c.pictures));
        ASSERT_EQ(classes.size(), c.classes.size());
        for (std::size_t i = 0; i < classes.size(); ++i) {
            SCOPED_TRACE("class " + std::to_string(i));
            EXPECT_EQ(classes[i].orientation, c.classes[i].orientation);
            EXPECT_EQ(classes[i].format, c.classes[i].format);
            EXPECT_EQ(classes[i].members, c.classes[i].members);
        }
    }
}

TEST(PictureClasses, EntriesNameTheClassPicturesAtTheirTicks) {
    std::vector<ShotPicture> pictures = pictures_of({{1, JPEG}, {6, JPEG}, {6, JPEG}, {1, JPEG}});
    // After these overrides the ticks are 0, 1, 7 and 9, but indices stay 0 to 3. Class 1 holds
    // the two orientation-6 pictures at indices 1 and 2, so its entries carry ticks 1 and 7: each
    // entry takes its picture's own tick, not its index.
    pictures[2].tick = 7;
    pictures[3].tick = 9;
    const std::vector<PictureClass> classes = picture_classes(pictures);
    ASSERT_EQ(classes.size(), 2U);
    const std::vector<ListEntry> turned = class_entries(pictures, classes[1]);
    ASSERT_EQ(turned.size(), 2U);
    EXPECT_EQ(turned[0].tick, 1U);
    EXPECT_EQ(turned[0].path, "1");
    EXPECT_EQ(turned[1].tick, 7U);
    EXPECT_EQ(turned[1].path, "2");
}

// Frames in /photos named IMG_ plus four-digit padding, so frame 10 with "jpg" is IMG_0010.jpg.
SequenceInfo sequence(std::uint64_t start, std::uint64_t end, const std::string& ext) {
    SequenceInfo cell;
    cell.mode = ShotKind::Sequence;
    cell.dir = "/photos";
    cell.prefix = "IMG_";
    cell.pad = 4;
    cell.ext = ext;
    cell.start = start;
    cell.end = end;
    return cell;
}

TEST(SequencePictures, TheFirstFrameAndEveryLaterFrameThatExists) {
    struct Case {
        const char* name;
        SequenceInfo cell;
        FrameSurvey turns;
        // Per picture: tick, file name, orientation.
        std::vector<std::tuple<std::uint64_t, std::string, Orientation>> pictures;
    };
    // The survey pairs frame numbers with orientations by position, and a picture's tick is its
    // frame number minus start. With frames 1, 2 and 5 of 1 to 5, the ticks are 0, 1 and 4, so
    // ticks 2 and 3 stay with frame 2. A missing start frame is still listed at tick 0 with
    // orientation 1. Frames 4 and 7 lie outside 5 to 6 and are dropped. An empty orientation list
    // makes every frame 1.
    const Case cases[] = {
        {"each frame with its orientation",
         sequence(10, 13, "jpg"),
         {{10, 11, 12, 13}, {1, 6, 6, 8}},
         {{0, "IMG_0010.jpg", 1},
          {1, "IMG_0011.jpg", 6},
          {2, "IMG_0012.jpg", 6},
          {3, "IMG_0013.jpg", 8}}},
        {"a missing frame leaves its tick to the frame before",
         sequence(1, 5, "jpg"),
         {{1, 2, 5}, {6, 1, 6}},
         {{0, "IMG_0001.jpg", 6}, {1, "IMG_0002.jpg", 1}, {4, "IMG_0005.jpg", 6}}},
        {"a missing first frame is still named, upright",
         sequence(1, 3, "jpg"),
         {{2, 3}, {6, 6}},
         {{0, "IMG_0001.jpg", 1}, {1, "IMG_0002.jpg", 6}, {2, "IMG_0003.jpg", 6}}},
        {"frames outside the span are none of the shot's",
         sequence(5, 6, "tif"),
         {{4, 5, 6, 7}, {6, 3, 1, 6}},
         {{0, "IMG_0005.tif", 3}, {1, "IMG_0006.tif", 1}}},
        {"frames without orientations are upright",
         sequence(1, 2, "png"),
         {{1, 2}, {}},
         {{0, "IMG_0001.png", 1}, {1, "IMG_0002.png", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Paths are built from the folder passed here, not cell.dir, so every expected path starts
        // with /short/link.
        const std::vector<ShotPicture> pictures = sequence_pictures(c.cell, "/short/link", c.turns);
        ASSERT_EQ(pictures.size(), c.pictures.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            EXPECT_EQ(pictures[i].tick, std::get<0>(c.pictures[i]));
            EXPECT_EQ(pictures[i].path, "/short/link/" + std::get<1>(c.pictures[i]));
            EXPECT_EQ(pictures[i].orientation, std::get<2>(c.pictures[i]));
        }
    }
}

TEST(SequencePictures, TurnedFramesMakeClassesOfTheirOwn) {
    // Whatever their sizes and pixel forms, frames of one orientation share a class: each is
    // fitted to the output before its class is turned.
    const SequenceInfo cell = sequence(1, 6, "jpg");
    const std::vector<ShotPicture> pictures =
        sequence_pictures(cell, "/photos", {{1, 2, 3, 4, 5, 6}, {1, 6, 1, 6, 1, 6}});
    const std::vector<PictureClass> classes = picture_classes(pictures);
    ASSERT_EQ(classes.size(), 2U);
    EXPECT_EQ(classes[0].members, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(classes[1].members, (std::vector<std::size_t>{1, 3, 5}));
    // Three frames that all have orientation 6 form one class.
    EXPECT_EQ(picture_classes(sequence_pictures(cell, "/photos", {{1, 2, 3}, {6, 6, 6}})).size(),
              1U);
}

TEST(SlideshowTicks, EachPictureStartsOnTheNearestOutputFrame) {
    struct Case {
        const char* name;
        double hold;
        ListClock clock;
        std::uint64_t hold_ms;
        std::vector<std::uint64_t> ticks; // of pictures 0, 1, 2, 3
    };
    // A picture's start is number × hold_ms × rate ÷ 1000, rounded with halves going up. With 500
    // ms at 25/1, picture 1 starts at 12.5 → 13 and picture 3 at 37.5 → 38. At 30000/1001, 2500 ms
    // gives 74.925 → 75. Holds round to whole milliseconds, with a floor of 1: 0.0025 s → 3, while
    // 0.0004 s and 0 → 1.
    const Case cases[] = {
        {"whole frames", 3.0, {24, 1}, 3000, {0, 72, 144, 216}},
        {"half a frame goes later", 0.5, {25, 1}, 500, {0, 13, 25, 38}},
        {"NTSC rate", 2.5, {30000, 1001}, 2500, {0, 75, 150, 225}},
        {"shorter than a frame", 0.01, {25, 1}, 10, {0, 0, 1, 1}},
        {"below half a millisecond lasts one", 0.0004, {1000, 1}, 1, {0, 1, 2, 3}},
        {"nothing lasts one", 0.0, {1000, 1}, 1, {0, 1, 2, 3}},
        {"a millisecond and a half", 0.0025, {1000, 1}, 3, {0, 3, 6, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ticks are computed from the rounded milliseconds, not from the hold in seconds.
        const std::uint64_t ms = hold_milliseconds(c.hold);
        EXPECT_EQ(ms, c.hold_ms);
        for (std::uint64_t number = 0; number < c.ticks.size(); ++number) {
            EXPECT_EQ(slideshow_tick(number, ms, c.clock), c.ticks[number]) << "picture " << number;
        }
    }
}

TEST(SlideshowTicks, HoldsBeyondAnyVideoSaturate) {
    // A hold far past 64 bits of milliseconds gives the largest value, and NaN falls to the 1 ms
    // floor.
    EXPECT_EQ(hold_milliseconds(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(hold_milliseconds(std::nan("")), 1U);
    // With the largest hold, 1000 × hold × 25 overflows 64 bits, and the tick comes out as 2^62.
    EXPECT_EQ(slideshow_tick(1000, std::numeric_limits<std::uint64_t>::max(), {25, 1}), 1ULL << 62);
}

} // namespace
} // namespace rs::render
