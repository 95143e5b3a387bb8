#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "discovery/frame_name.h"
#include "render/concat_list.h"

using rs::discovery::frame_file_name;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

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

TEST(QuoteConcatPath, ReplacesBytesThatAreNotText) {
    EXPECT_EQ(quote_concat_path(fs::path("/a\xff/b.png")), "/a\xEF\xBF\xBD/b.png");
}

TEST(QuoteConcatPath, RefusesNamesNoLineCanCarry) {
    for (const char* path : {"/x\nfile 'other.png'\ny_0001.png", "/a\r/b.png", "/tab\there.png",
                             "/del\x7f.png", "/c1\xC2\x85.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(quote_concat_path(path), std::nullopt);
    }
}

class GapList : public ::testing::Test {
protected:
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
    std::string frame(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "shot_%04d.png", number);
        return file_line(name);
    }
    // A file's line and the option that has it read as a picture and nothing else.
    std::string file_line(const std::string& name) const {
        return "file '" + (m_folder.path() / name).string() + "'\n" + AS_PICTURE;
    }
    static constexpr const char* AS_PICTURE =
        "option format_whitelist image2,png_pipe,jpeg_pipe,tiff_pipe\n";
    // The list as the render writes it: the folder listed once, then the text.
    static std::string list_of(const SequenceInfo& cell, double frame_duration) {
        const StopCheck never = [] { return false; };
        std::optional<std::vector<std::uint64_t>> present = listed_frames(cell, never);
        EXPECT_TRUE(present.has_value());
        Result<std::optional<std::string>> text = gap_list_text(
            cell, frame_duration, present.value_or(std::vector<std::uint64_t>{}), never);
        if (!text) {
            ADD_FAILURE() << text.error();
            return {};
        }
        EXPECT_TRUE(text->has_value());
        return text->value_or("");
    }

    test::TempFolder m_folder;
};

TEST_F(GapList, MissingFrameShowsTheFrameBefore) {
    const SequenceInfo cell = cell_with({1, 2, 4}, 1, 4);
    const std::string d = "duration 0.040000000\n";
    EXPECT_EQ(list_of(cell, 1.0 / 25.0),
              frame(1) + d + frame(2) + "duration 0.080000000\n" + frame(4) + d + frame(4));
}

TEST_F(GapList, RunOfMissingFramesAndMissingFirstFrame) {
    // The first frame is named without a test; a held frame is one entry lasting until the
    // next frame that exists, and the last one lasts to the shot's end.
    const SequenceInfo cell = cell_with({4}, 1, 5);
    EXPECT_EQ(list_of(cell, 1.0 / 24.0),
              frame(1) + "duration 0.125000000\n" + frame(4) + "duration 0.083333333\n" + frame(4));
}

TEST_F(GapList, OneFrameEntriesKeepTheFrameDuration) {
    const SequenceInfo cell = cell_with({7, 8, 9}, 7, 9);
    const std::string d = "duration 0.033366667\n";
    EXPECT_EQ(list_of(cell, 1001.0 / 30000.0),
              frame(7) + d + frame(8) + d + frame(9) + d + frame(9));
}

TEST_F(GapList, AnyKindOfEntryCountsAsPresentButNotALinkToNothing) {
    SequenceInfo cell = cell_with({1}, 1, 4);
    fs::create_directory(m_folder.path() / "shot_0002.png");
    fs::create_symlink(m_folder.path() / "shot_0001.png", m_folder.path() / "shot_0003.png");
    fs::create_symlink(m_folder.path() / "gone.png", m_folder.path() / "shot_0004.png");
    const std::string d = "duration 0.040000000\n";
    EXPECT_EQ(list_of(cell, 0.04),
              frame(1) + d + frame(2) + d + frame(3) + "duration 0.080000000\n" + frame(3));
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
    EXPECT_EQ(list_of(cell, 1.0), frame(1) + "duration 12344.000000000\n" +
                                      file_line("shot_12345.png") + "duration 7656.000000000\n" +
                                      file_line("shot_12345.png"));
}

TEST_F(GapList, AHugeSpanIsTwoEntries) {
    SequenceInfo cell = cell_with({}, 1, 999999999999);
    cell.pad = 12;
    std::ofstream(m_folder.path() / "f_000000000001.png") << "x";
    cell.prefix = "f_";
    std::ofstream(m_folder.path() / "f_999999999999.png") << "x";
    const std::string first = file_line("f_000000000001.png");
    const std::string last = file_line("f_999999999999.png");
    char held[64];
    std::snprintf(held, sizeof held, "duration %.9f\n", 0.04 * 999999999998.0);
    EXPECT_EQ(list_of(cell, 0.04), first + held + last + "duration 0.040000000\n" + last);
}

TEST_F(GapList, QuotesNamesInTheList) {
    SequenceInfo cell = cell_with({}, 3, 3);
    cell.prefix = "it's_";
    EXPECT_EQ(list_of(cell, 0.5), "file '" + m_folder.path().string() + "/it'\\''s_0003.png'\n" +
                                      AS_PICTURE + "duration 0.500000000\n" + "file '" +
                                      m_folder.path().string() + "/it'\\''s_0003.png'\n" +
                                      AS_PICTURE);
}

TEST_F(GapList, PercentInANameIsNeverAPattern) {
    SequenceInfo cell = cell_with({}, 1, 2);
    cell.prefix = "50%d_";
    std::ofstream(m_folder.path() / "50%d_0002.png") << "x";
    const std::string option = "option pattern_type none\n";
    const std::string d = "duration 0.040000000\n";
    EXPECT_EQ(list_of(cell, 0.04), file_line("50%d_0001.png") + option + d +
                                       file_line("50%d_0002.png") + option + d +
                                       file_line("50%d_0002.png") + option);
}

TEST_F(GapList, ANameWithALineBreakIsRefused) {
    SequenceInfo cell = cell_with({}, 1, 3);
    cell.prefix = "x\nfile 'other.png'\ny_";
    std::ofstream(m_folder.path() / frame_file_name(cell.prefix, 2, cell.pad, cell.ext)) << "x";
    const StopCheck never = [] { return false; };
    const auto present = listed_frames(cell, never);
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(*present, std::vector<std::uint64_t>{2});
    Result<std::optional<std::string>> text = gap_list_text(cell, 0.04, *present, never);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "x\u240Afile 'other.png'\u240Ay_0001.png: names with line breaks or "
                            "other control characters can't be used. Rename it and drop it again.");
}

TEST_F(GapList, EndBeforeStartNamesOnlyTheFirstFrame) {
    const SequenceInfo cell = cell_with({}, 5, 4);
    EXPECT_EQ(list_of(cell, 0.04), frame(5));
}

TEST_F(GapList, AFolderThatCannotBeListedHoldsTheFirstFrame) {
    SequenceInfo cell = cell_with({}, 1, 3);
    cell.dir = (m_folder.path() / "gone").string();
    const std::string first = "file '" + cell.dir + "/shot_0001.png'\n" + AS_PICTURE;
    EXPECT_EQ(list_of(cell, 0.04), first + "duration 0.120000000\n" + first);
}

TEST_F(GapList, AStopRequestEndsTheWalks) {
    SequenceInfo cell = cell_with({}, 1, 5000);
    for (int number = 1; number <= 5000; number += 2) {
        std::ofstream(m_folder.path() / frame_file_name(cell.prefix, number, cell.pad, cell.ext));
    }
    int asked = 0;
    const StopCheck stop_at_once = [&asked] {
        ++asked;
        return true;
    };
    EXPECT_EQ(listed_frames(cell, stop_at_once), std::nullopt);
    EXPECT_EQ(asked, 1);

    const StopCheck never = [] { return false; };
    const auto present = listed_frames(cell, never);
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->size(), 2500u);
    Result<std::optional<std::string>> text = gap_list_text(cell, 0.04, *present, stop_at_once);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, std::nullopt);
}

} // namespace
} // namespace rs::render
