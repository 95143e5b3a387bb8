/*
 * Tests the writer of concat lists: how a path is quoted for a list line, the list for a numbered
 * image sequence with gaps, and the list for a set of pictures at given ticks. The GapList fixture
 * writes frame files into a temp folder, finds the present ones with SequenceFrames::existing,
 * then hands those numbers to gap_list_text with its clock, so the folder walk must come first.
 * Expected text is built from file lines, each followed by the picture-only whitelist and
 * framerate options and then a duration. Both walks poll a StopCheck; when it says stop, they give
 * nullopt rather than an error.
 */
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "discovery/frame_name.h"
#include "render/concat_list.h"
#include "render/sequence_frames.h"

using rs::discovery::frame_file_name;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

// Each single quote becomes '\'' (close, escaped quote, reopen), so two quotes in a row become
// that sequence twice; every other byte, the empty path included, passes through unchanged.
TEST(QuoteConcatPath, QuotesSingleQuotesAndKeepsEverythingElse) {
    struct Case {
        const char* path;
        const char* quoted;
    };
    const Case cases[] = {
        {"/frames/shot_0001.png", "/frames/shot_0001.png"},
        {"/it's/a.png", "/it'\\''s/a.png"},
        {"/a''b/c.png", "/a'\\'''\\''b/c.png"},
        // A backslash is part of a name on this platform, not a separator.
        {"/back\\slash/f.png", "/back\\slash/f.png"},
        {"/spaces and ümlauts/f.png", "/spaces and ümlauts/f.png"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(quote_concat_path(c.path), c.quoted);
    }
}

// A byte that is not valid UTF-8, here 0xFF, becomes the UTF-8 replacement character U+FFFD.
TEST(QuoteConcatPath, ReplacesBytesThatAreNotText) {
    EXPECT_EQ(quote_concat_path(fs::path("/a\xff/b.png")), "/a\xEF\xBF\xBD/b.png");
}

// Line feed, carriage return, tab, DEL and the C1 control U+0085 all give nullopt; the first case
// shows how a line break would otherwise slip a second file line into the list.
TEST(QuoteConcatPath, RefusesNamesNoLineCanCarry) {
    for (const char* path : {"/x\nfile 'other.png'\ny_0001.png", "/a\r/b.png", "/tab\there.png",
                             "/del\x7f.png", "/c1\xC2\x85.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(quote_concat_path(path), std::nullopt);
    }
}

class GapList : public ::testing::Test {
protected:
    // Creates a one-byte file for each number in present before returning, so a later listing sees
    // them. Numbers need not lie between start and end.
    SequenceInfo cell_with(std::vector<int> present, std::uint64_t start, std::uint64_t end) {
        SequenceInfo cell;
        cell.dir = m_folder.path().string();
        cell.prefix = "shot_";
        cell.pad = 4;
        cell.ext = "png";
        cell.start = start;
        cell.end = end;
        for (int frame : present) {
            std::ofstream(m_folder.path() / frame_file_name(cell.prefix, frame, cell.pad, cell.ext))
                << "x";
        }
        return cell;
    }
    // Always four digits and the shot_ prefix, so it fits only cells left at cell_with's defaults;
    // other names go through file_line.
    std::string frame(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "shot_%04d.png", number);
        return file_line(name);
    }
    // A file's line, the option that has it read as a picture and nothing else and the one that
    // counts its time in the clock's ticks.
    std::string file_line(const std::string& name) const {
        return "file '" + (m_folder.path() / name).string() + "'\n" + AS_PICTURE + on_clock();
    }
    std::string on_clock() const {
        return "option framerate " + std::to_string(m_clock.num) + "/" +
               std::to_string(m_clock.den) + "\n";
    }
    static constexpr const char* AS_PICTURE =
        "option format_whitelist image2,png_pipe,jpeg_pipe,tiff_pipe\n";
    // The list as the render writes it: the folder listed once, then the text.
    std::string list_of(const SequenceInfo& cell) const {
        // On an error it records a failure and returns an empty string; a stopped walk, which
        // gives nullopt, also ends as an empty string after the failed check.
        const StopCheck never = [] { return false; };
        std::optional<std::vector<std::uint64_t>> present = SequenceFrames(cell).existing(never);
        EXPECT_TRUE(present.has_value());
        Result<std::optional<std::string>> text =
            gap_list_text(cell, m_clock, present.value_or(std::vector<std::uint64_t>{}), never);
        if (!text) {
            ADD_FAILURE() << text.error();
            return {};
        }
        EXPECT_TRUE(text->has_value());
        return text->value_or("");
    }

    test::TempFolder m_folder;
    ListClock m_clock{25, 1};
};

// At 25 fps a frame lasts 0.04 s; frame 2 covers the missing frame 3, so it lasts 0.08. The last
// frame is named again without a duration.
TEST_F(GapList, MissingFrameShowsTheFrameBefore) {
    const SequenceInfo cell = cell_with({1, 2, 4}, 1, 4);
    const std::string d = "duration 0.040000\n";
    EXPECT_EQ(list_of(cell),
              frame(1) + d + frame(2) + "duration 0.080000\n" + frame(4) + d + frame(4));
}

TEST_F(GapList, RunOfMissingFramesAndMissingFirstFrame) {
    // The first frame is named without a test; a held frame is one entry lasting until the
    // next frame that exists, and the last one lasts to the shot's end.
    const SequenceInfo cell = cell_with({4}, 1, 5);
    // At 24 fps the absent frame 1 lasts through frames 1 to 3, 3/24 = 0.125 s, and frame 4 lasts
    // through 4 and 5, 2/24 = 0.083333 s.
    m_clock = {24, 1};
    EXPECT_EQ(list_of(cell),
              frame(1) + "duration 0.125000\n" + frame(4) + "duration 0.083333\n" + frame(4));
}

TEST_F(GapList, OneFrameEntriesKeepTheFrameDuration) {
    // Each entry lasts from the nearest microsecond of its frame's time to that of the next, so
    // the list's times never drift from the frames' however long it runs.
    const SequenceInfo cell = cell_with({7, 8, 9}, 7, 9);
    // Times count from the shot's first frame: 33366.67, 66733.33 and 100100 µs round to 33367,
    // 66733 and 100100, giving the steps 33367, 33366 and 33367.
    m_clock = {30000, 1001};
    EXPECT_EQ(list_of(cell), frame(7) + "duration 0.033367\n" + frame(8) + "duration 0.033366\n" +
                                 frame(9) + "duration 0.033367\n" + frame(9));
}

// A directory and a link to an existing file count as frames 2 and 3; the link to nothing does
// not, so frame 3 also covers frame 4: 0.08 s.
TEST_F(GapList, AnyKindOfEntryCountsAsPresentButNotALinkToNothing) {
    SequenceInfo cell = cell_with({1}, 1, 4);
    fs::create_directory(m_folder.path() / "shot_0002.png");
    fs::create_symlink(m_folder.path() / "shot_0001.png", m_folder.path() / "shot_0003.png");
    fs::create_symlink(m_folder.path() / "gone.png", m_folder.path() / "shot_0004.png");
    const std::string d = "duration 0.040000\n";
    EXPECT_EQ(list_of(cell),
              frame(1) + d + frame(2) + d + frame(3) + "duration 0.080000\n" + frame(3));
}

TEST_F(GapList, OnlyTheShotsOwnFrameNamesCount) {
    // Frame 12345 is written with five digits in a four-digit shot; a name with a needless
    // extra zero, another letter case, another prefix or a number outside the shot is not one
    // of its frames.
    SequenceInfo cell = cell_with({1}, 1, 20000);
    for (const char* name :
         {"shot_12345.png", "shot_002.png", "shot_00003.png", "shot_0004.PNG", "shot_0005.png.bak",
          "hot_0006.png", "shot_x007.png", "shot_.png", "shot_20001.png", "shot_0000.png"}) {
        std::ofstream(m_folder.path() / name) << "x";
    }
    // At 1 fps frame 1 lasts up to frame 12345, which is 12344 s, and frame 12345 lasts through
    // 20000 inclusive, which is 7656 s.
    m_clock = {1, 1};
    EXPECT_EQ(list_of(cell), frame(1) + "duration 12344.000000\n" + file_line("shot_12345.png") +
                                 "duration 7656.000000\n" + file_line("shot_12345.png"));
}

TEST_F(GapList, AHugeSpanIsTwoEntries) {
    SequenceInfo cell = cell_with({}, 1, 999999999999);
    cell.pad = 12;
    std::ofstream(m_folder.path() / "f_000000000001.png") << "x";
    // The prefix and pad are set after cell_with, which created nothing; the two files are named
    // by hand to match.
    cell.prefix = "f_";
    std::ofstream(m_folder.path() / "f_999999999999.png") << "x";
    const std::string first = file_line("f_000000000001.png");
    const std::string last = file_line("f_999999999999.png");
    // Frames 1 to 999999999998 at 0.04 s each give 39999999999.92 s, printed in full without
    // exponent notation.
    EXPECT_EQ(list_of(cell),
              first + "duration 39999999999.920000\n" + last + "duration 0.040000\n" + last);
}

TEST_F(GapList, QuotesNamesInTheList) {
    SequenceInfo cell = cell_with({}, 3, 3);
    cell.prefix = "it's_";
    // The only frame, absent, lasts one tick at 2 fps: 0.5 s.
    m_clock = {2, 1};
    EXPECT_EQ(list_of(cell), "file '" + m_folder.path().string() + "/it'\\''s_0003.png'\n" +
                                 AS_PICTURE + on_clock() + "duration 0.500000\n" + "file '" +
                                 m_folder.path().string() + "/it'\\''s_0003.png'\n" + AS_PICTURE +
                                 on_clock());
}

TEST_F(GapList, PercentInANameIsNeverAPattern) {
    SequenceInfo cell = cell_with({}, 1, 2);
    cell.prefix = "50%d_";
    std::ofstream(m_folder.path() / "50%d_0002.png") << "x";
    // Read as that one file: the options come before the time.
    auto named = [this](const std::string& name) {
        return "file '" + (m_folder.path() / name).string() + "'\n" + AS_PICTURE +
               "option pattern_type none\n" + on_clock();
    };
    const std::string d = "duration 0.040000\n";
    EXPECT_EQ(list_of(cell),
              named("50%d_0001.png") + d + named("50%d_0002.png") + d + named("50%d_0002.png"));
}

TEST_F(GapList, ANameWithALineBreakIsRefused) {
    SequenceInfo cell = cell_with({}, 1, 3);
    cell.prefix = "x\nfile 'other.png'\ny_";
    std::ofstream(m_folder.path() / frame_file_name(cell.prefix, 2, cell.pad, cell.ext)) << "x";
    const StopCheck never = [] { return false; };
    const auto present = SequenceFrames(cell).existing(never);
    ASSERT_TRUE(present.has_value());
    // The listing still finds frame 2; the refusal comes only from gap_list_text.
    EXPECT_EQ(*present, std::vector<std::uint64_t>{2});
    Result<std::optional<std::string>> text = gap_list_text(cell, m_clock, *present, never);
    ASSERT_FALSE(text.has_value());
    // The error names frame 1, the first frame, which is named without a check, and shows each
    // line break as the visible symbol U+240A.
    EXPECT_EQ(text.error(), "x\u240Afile 'other.png'\u240Ay_0001.png: names with line breaks or "
                            "other control characters can't be used. Rename it and drop it again.");
}

TEST_F(GapList, EndBeforeStartNamesOnlyTheFirstFrame) {
    // With end before start there is one entry for the start frame and no duration.
    const SequenceInfo cell = cell_with({}, 5, 4);
    EXPECT_EQ(list_of(cell), frame(5));
}

TEST_F(GapList, AFolderThatCannotBeListedHoldsTheFirstFrame) {
    SequenceInfo cell = cell_with({}, 1, 3);
    cell.dir = (m_folder.path() / "gone").string();
    // With no folder to list, the walk still returns a value, and the first frame holds for the
    // whole span of three frames: 0.12 s.
    const std::string first = "file '" + cell.dir + "/shot_0001.png'\n" + AS_PICTURE + on_clock();
    EXPECT_EQ(list_of(cell), first + "duration 0.120000\n" + first);
}

TEST_F(GapList, AStopRequestEndsTheWalks) {
    SequenceInfo cell = cell_with({}, 1, 5000);
    for (int number = 1; number <= 5000; number += 2) {
        std::ofstream(m_folder.path() / frame_file_name(cell.prefix, number, cell.pad, cell.ext));
    }
    int asked = 0;
    // Counts the calls, so the test can show the walk asks once and stops at the first check.
    const StopCheck stop_at_once = [&asked] {
        ++asked;
        return true;
    };
    EXPECT_EQ(SequenceFrames(cell).existing(stop_at_once), std::nullopt);
    EXPECT_EQ(asked, 1);

    const StopCheck never = [] { return false; };
    const auto present = SequenceFrames(cell).existing(never);
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->size(), 2500u);
    // A stop during gap_list_text is a success that holds nullopt, not an error.
    Result<std::optional<std::string>> text = gap_list_text(cell, m_clock, *present, stop_at_once);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, std::nullopt);
}

TEST(PictureList, EachEntryLastsUntilTheNextAndTheLastMayBeNamedAgain) {
    // A class of a shot's pictures: its first starts later than the shot, and the others' pictures
    // stand between its own.
    const std::vector<ListEntry> entries{{1, "/p/a.jpg"}, {3, "/p/b.jpg"}, {4, "/p/c.jpg"}};
    const StopCheck never = [] { return false; };
    auto line = [](const std::string& path) {
        return "file '" + path +
               "'\noption format_whitelist image2,png_pipe,jpeg_pipe,tiff_pipe\noption framerate "
               "25/1\n";
    };
    const std::string body = line("/p/a.jpg") + "duration 0.080000\n" + line("/p/b.jpg") +
                             "duration 0.040000\n" + line("/p/c.jpg") + "duration 0.080000\n";
    EXPECT_EQ(picture_list_text(entries, 6, ListEnd::LastPictureOnce, {25, 1}, never).value(),
              body);
    // LastPictureNamedAgain only appends the final file's line, with no duration.
    EXPECT_EQ(picture_list_text(entries, 6, ListEnd::LastPictureNamedAgain, {25, 1}, never).value(),
              body + line("/p/c.jpg"));
}

TEST(PictureList, TimesNeverDriftAlongALongList) {
    // The reader adds the durations up in whole microseconds: after any number of entries, each
    // picture starts at its own frame's time, to the nearest microsecond.
    struct Case {
        const char* name;
        ListClock clock;
        std::uint64_t step;
    } cases[] = {{"24 fps, every frame", {24, 1}, 1},
                 {"NTSC, every frame", {30000, 1001}, 1},
                 {"23.976 fps, every seventh frame", {24000, 1001}, 7}};
    const StopCheck never = [] { return false; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListEntry> entries;
        // Sixty thousand entries, enough that rounding each duration on its own would drift by
        // whole frames.
        for (std::uint64_t tick = 0; tick < 60000 * c.step; tick += c.step) {
            entries.push_back({tick, "/f.jpg"});
        }
        const std::string text = picture_list_text(entries, entries.back().tick + 1,
                                                   ListEnd::LastPictureOnce, c.clock, never)
                                     .value()
                                     .value();
        std::istringstream lines(text);
        std::string line;
        std::uint64_t at = 0;
        std::size_t entry = 0;
        while (std::getline(lines, line)) {
            // Only duration lines add time; file and option lines are skipped.
            if (line.rfind("duration ", 0) != 0) {
                continue;
            }
            ASSERT_LT(entry, entries.size());
            ASSERT_EQ(at, c.clock.microseconds(entries[entry].tick)) << "entry " << entry;
            const std::string seconds = line.substr(9);
            const std::size_t dot = seconds.find('.');
            // Each duration must have exactly six decimals, so the digits after the dot are a
            // count of microseconds.
            ASSERT_EQ(seconds.size() - dot, 7U) << line;
            at += std::stoull(seconds.substr(0, dot)) * 1000000 +
                  std::stoull(seconds.substr(dot + 1));
            ++entry;
        }
        EXPECT_EQ(entry, entries.size());
        // The summed durations end exactly at the microsecond of the tick after the last entry.
        EXPECT_EQ(at, c.clock.microseconds(entries.back().tick + 1));
    }
}

} // namespace
} // namespace rs::render
