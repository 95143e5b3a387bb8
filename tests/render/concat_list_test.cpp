#include "render/concat_list.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace rs {
namespace {

TEST(QuoteConcatPath, QuotesSingleQuotesAndKeepsEverythingElse)
{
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

TEST(QuoteConcatPath, ReplacesBytesThatAreNotText)
{
    EXPECT_EQ(quote_concat_path(fs::path("/a\xff/b.png")), "/a\xEF\xBF\xBD/b.png");
}

TEST(FrameFileName, PadsToAtLeastTheWidth)
{
    SequenceInfo cell;
    cell.prefix = "shot_";
    cell.ext = "PNG";
    cell.pad = 4;
    EXPECT_EQ(frame_file_name(cell, 7), "shot_0007.PNG");
    EXPECT_EQ(frame_file_name(cell, 123456), "shot_123456.PNG");
    cell.pad = 0;
    EXPECT_EQ(frame_file_name(cell, 0), "shot_0.PNG");
    cell.pad = 18;
    EXPECT_EQ(frame_file_name(cell, 42), "shot_000000000000000042.PNG");
}

class GapList : public ::testing::Test {
protected:
    SequenceInfo cell_with(std::vector<int> present, std::uint64_t start, std::uint64_t end)
    {
        SequenceInfo cell;
        cell.dir = m_folder.path().string();
        cell.prefix = "shot_";
        cell.pad = 4;
        cell.ext = "png";
        cell.start = start;
        cell.end = end;
        for (int frame : present) {
            std::ofstream(m_folder.path() / frame_file_name(cell, frame)) << "x";
        }
        return cell;
    }
    std::string frame(int number) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "shot_%04d.png", number);
        return "file '" + (m_folder.path() / name).string() + "'\n";
    }

    test::TempFolder m_folder;
};

TEST_F(GapList, MissingFrameShowsTheFrameBefore)
{
    const SequenceInfo cell = cell_with({1, 2, 4}, 1, 4);
    const std::string d = "duration 0.040000000\n";
    EXPECT_EQ(gap_list_text(cell, 1.0 / 25.0),
              frame(1) + d + frame(2) + d + frame(2) + d + frame(4) + d + frame(4));
}

TEST_F(GapList, RunOfMissingFramesAndMissingFirstFrame)
{
    // The first frame is named without a test; later gaps repeat whatever stood before.
    const SequenceInfo cell = cell_with({4}, 1, 5);
    const std::string d = "duration 0.041666667\n";
    EXPECT_EQ(gap_list_text(cell, 1.0 / 24.0),
              frame(1) + d + frame(1) + d + frame(1) + d + frame(4) + d + frame(4) + d + frame(4));
}

TEST_F(GapList, AnyKindOfEntryCountsAsPresent)
{
    SequenceInfo cell = cell_with({1}, 1, 2);
    fs::create_directory(m_folder.path() / "shot_0002.png");
    const std::string d = "duration 0.033366667\n";
    EXPECT_EQ(gap_list_text(cell, 1001.0 / 30000.0), frame(1) + d + frame(2) + d + frame(2));
}

TEST_F(GapList, QuotesNamesInTheList)
{
    SequenceInfo cell = cell_with({}, 3, 3);
    cell.prefix = "it's_";
    EXPECT_EQ(gap_list_text(cell, 0.5),
              "file '" + m_folder.path().string() + "/it'\\''s_0003.png'\nduration 0.500000000\n" +
                  "file '" + m_folder.path().string() + "/it'\\''s_0003.png'\n");
}

TEST_F(GapList, EndBeforeStartNamesOnlyTheFirstFrame)
{
    const SequenceInfo cell = cell_with({}, 5, 4);
    EXPECT_EQ(gap_list_text(cell, 0.04), frame(5));
}

} // namespace
} // namespace rs
