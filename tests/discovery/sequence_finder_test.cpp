/*
 * Tests find_sequence, which takes a folder or one frame path and picks a group of numbered files
 * that share a prefix, digit width and extension. It returns a SequenceInfo or an error string.
 * Groups are formed from file names alone; only the first and last frames are opened to read their
 * size, so the frames between can be empty files. The tests cover gaps, competing groups, dropped
 * frames, the order of error messages, system error texts, digit limits, refused names, linked
 * folders and trailing separators.
 */
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "discovery/sequence_finder.h"
#include "discovery/support/fixtures.h"

using rs::records::SequenceInfo;

namespace rs::discovery {
namespace {

using test::TempFolder;
using test::write_file;
using test::write_png;

using test::NO_SEQUENCE;
using test::NOT_A_FRAME;
using test::ONLY_ONE;

// Pads only when the number has fewer digits than width: ("shot_", 7, 4, "png") gives
// "shot_0007.png", while ("a_", 12, 1, "png") gives "a_12.png". The comparison keeps the repeat
// count from going negative.
std::string numbered(const char* prefix, int number, int width, const char* ext) {
    std::string digits = std::to_string(number);
    return prefix +
           std::string(width > static_cast<int>(digits.size()) ? width - digits.size() : 0, '0') +
           digits + "." + ext;
}

// Frames are empty files except the ones whose size a test reads.
void make_frames(const TempFolder& dir, const char* prefix, int from, int to, int width,
                 const char* ext) {
    for (int n = from; n <= to; ++n) {
        write_file(dir / numbered(prefix, n, width, ext), "");
    }
}

// One gap in 1..100 gives end 100, count 99 and missing 1; width and height come from the first
// frame. The fields the finder does not fill keep their defaults: files empty, hold 3.0, fps and
// duration zero, no audio.
TEST(FindSequence, FolderWithAGapGivesTheWholeRange) {
    TempFolder dir;
    make_frames(dir, "shot_", 1, 100, 4, "png");
    std::filesystem::remove(dir / "shot_0050.png");
    write_png(dir / "shot_0001.png", 64, 48);
    write_png(dir / "shot_0100.png", 64, 48);

    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->dir, dir.path().string());
    EXPECT_EQ(found->prefix, "shot_");
    EXPECT_EQ(found->pad, 4u);
    EXPECT_EQ(found->ext, "png");
    EXPECT_EQ(found->start, 1u);
    EXPECT_EQ(found->end, 100u);
    EXPECT_EQ(found->count, 99u);
    EXPECT_EQ(found->missing, 1u);
    EXPECT_EQ(found->width, 64u);
    EXPECT_EQ(found->height, 48u);
    EXPECT_EQ(found->first_frame, (dir / "shot_0001.png").string());
    EXPECT_EQ(found->default_output, (dir / "shot.mp4").string());
    EXPECT_EQ(found->other_sequences, 0u);
    EXPECT_FALSE(found->size_mismatch);
    EXPECT_EQ(found->mode.text(), "sequence");
    EXPECT_TRUE(found->files.empty());
    EXPECT_EQ(found->hold, 3.0);
    EXPECT_EQ(found->fps_num, 0u);
    EXPECT_EQ(found->fps_den, 0u);
    EXPECT_EQ(found->duration, 0.0);
    EXPECT_FALSE(found->has_audio);
}

// With width 1, a_1..a_9 have one digit and a_10..a_12 have two, so they form separate groups of 9
// and 3. The larger one wins and the other is counted.
TEST(FindSequence, TakesTheLargestGroupAndCountsTheOthers) {
    TempFolder dir;
    make_frames(dir, "a_", 1, 12, 1, "png");
    write_png(dir / "a_1.png", 20, 20);
    write_png(dir / "a_9.png", 20, 20);
    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->start, 1u);
    EXPECT_EQ(found->end, 9u);
    EXPECT_EQ(found->pad, 1u);
    EXPECT_EQ(found->other_sequences, 1u);
}

// "shot_0003.PNG" forms its own group of one, which is not counted in other_sequences.
TEST(FindSequence, LetterCaseOfTheExtensionSplitsGroups) {
    TempFolder dir;
    write_png(dir / "shot_0001.png", 16, 16);
    write_png(dir / "shot_0002.png", 16, 16);
    write_png(dir / "shot_0003.PNG", 16, 16);
    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->ext, "png");
    EXPECT_EQ(found->count, 2u);
    EXPECT_EQ(found->other_sequences, 0u);
}

// A dropped frame selects its own group of two even though the a_ group of ten is larger; the a_
// group is counted as the other.
TEST(FindSequence, DroppedFrameChoosesItsOwnGroup) {
    TempFolder dir;
    make_frames(dir, "a_", 1, 10, 4, "png");
    write_png(dir / "b_0003.png", 30, 20);
    write_png(dir / "b_0004.png", 30, 20);
    Result<SequenceInfo> found = find_sequence(dir / "b_0003.png");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->prefix, "b_");
    EXPECT_EQ(found->start, 3u);
    EXPECT_EQ(found->end, 4u);
    EXPECT_EQ(found->other_sequences, 1u);
    EXPECT_EQ(found->dir, dir.path().string());
    EXPECT_EQ(found->first_frame, (dir / "b_0003.png").string());
}

TEST(FindSequence, MessagesInTheirOrder) {
    TempFolder dir;
    write_file(dir / "notes.txt", "");
    write_png(dir / "cover.png", 20, 20);
    // A non-frame file and a free-named picture both give NOT_A_FRAME. A folder with no numbered
    // names gives NO_SEQUENCE, and groups holding a single frame each give ONLY_ONE.
    EXPECT_EQ(find_sequence(dir / "notes.txt").error(), NOT_A_FRAME);
    EXPECT_EQ(find_sequence(dir / "cover.png").error(), NOT_A_FRAME);
    EXPECT_EQ(find_sequence(dir.path()).error(), NO_SEQUENCE);

    TempFolder pair;
    write_png(pair / "x_0001.png", 20, 20);
    write_png(pair / "y_0001.png", 20, 20);
    EXPECT_EQ(find_sequence(pair.path()).error(), ONLY_ONE);

    // A frame that does not exist is searched for by its name in its folder.
    TempFolder empty;
    // In the empty folder, and in pair where no z_ file exists, the missing name matches no group
    // of two.
    EXPECT_EQ(find_sequence(empty / "shot_0001.png").error(), ONLY_ONE);
    EXPECT_EQ(find_sequence(pair / "z_0001.png").error(), ONLY_ONE);

    // Listing failures carry the system text and error number: a missing folder gives 2, and a
    // file used as a folder gives 20.
    EXPECT_EQ(find_sequence(empty / "gone" / "shot_0001.png").error(),
              "Can't read that folder: No such file or directory (os error 2)");
    EXPECT_EQ(find_sequence(dir / "notes.txt" / "shot_0001.png").error(),
              "Can't read that folder: Not a directory (os error 20)");
}

TEST(FindSequence, UnreadableFolderGivesTheSystemText) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not apply to root";
    }
    TempFolder dir;
    std::filesystem::create_directory(dir / "locked");
    // With no permissions the folder can't be listed, giving error 13.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    EXPECT_EQ(find_sequence(dir / "locked").error(),
              "Can't read that folder: Permission denied (os error 13)");
}

// The 17-zero names have 18 digits and the 18-zero names have 19. The three 19-digit files would
// be the larger group, yet the 18-digit pair is chosen, so at most 18 digits read as a frame
// number. An empty prefix gives the output name "video.mp4".
TEST(FindSequence, FrameDigitLimits) {
    TempFolder dir;
    write_png(dir / (std::string(17, '0') + "1.png"), 16, 16);
    write_png(dir / (std::string(17, '0') + "2.png"), 16, 16);
    write_file(dir / (std::string(18, '0') + "1.png"), "");
    write_file(dir / (std::string(18, '0') + "2.png"), "");
    write_file(dir / (std::string(18, '0') + "3.png"), "");
    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->pad, 18u);
    EXPECT_EQ(found->prefix, "");
    EXPECT_EQ(found->default_output, (dir / "video.mp4").string());
    EXPECT_EQ(found->first_frame, (dir / (std::string(17, '0') + "1.png")).string());
}

// 18-digit frame numbers up to 999999999999999999 stay exact, and consecutive values give missing
// 0.
TEST(FindSequence, LargestFrameNumbersStayExact) {
    TempFolder dir;
    write_png(dir / "f999999999999999998.png", 16, 16);
    write_png(dir / "f999999999999999999.png", 16, 16);
    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->start, 999999999999999998u);
    EXPECT_EQ(found->end, 999999999999999999u);
    EXPECT_EQ(found->missing, 0u);
}

// The directory named shot_0004.png extends end to 4, but as the last frame it is not opened, so
// no size comparison is made.
TEST(FindSequence, SubFolderWithAFrameNameCountsButIsNotRead) {
    TempFolder dir;
    write_png(dir / "shot_0001.png", 40, 30);
    write_png(dir / "shot_0002.png", 40, 30);
    write_png(dir / "shot_0003.png", 40, 30);
    std::filesystem::create_directory(dir / "shot_0004.png");
    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->end, 4u);
    EXPECT_FALSE(found->size_mismatch);
}

// The 80x60 middle frame is never read, so no mismatch. A 40x31 last frame sets it, while width
// and height stay from the first. An unreadable last frame is ignored, but an unreadable first
// frame fails the search.
TEST(FindSequence, OnlyTheFirstAndLastFramesAreRead) {
    TempFolder dir;
    write_png(dir / "s_01.png", 40, 30);
    write_png(dir / "s_02.png", 80, 60);
    write_png(dir / "s_03.png", 40, 30);
    Result<SequenceInfo> same = find_sequence(dir.path());
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(same->size_mismatch);

    write_png(dir / "s_03.png", 40, 31);
    Result<SequenceInfo> differs = find_sequence(dir.path());
    ASSERT_TRUE(differs) << differs.error();
    EXPECT_TRUE(differs->size_mismatch);
    EXPECT_EQ(differs->width, 40u);
    EXPECT_EQ(differs->height, 30u);

    write_file(dir / "s_03.png", "not a picture");
    Result<SequenceInfo> unreadable_last = find_sequence(dir.path());
    ASSERT_TRUE(unreadable_last) << unreadable_last.error();
    EXPECT_FALSE(unreadable_last->size_mismatch);

    write_file(dir / "s_01.png", "not a picture");
    EXPECT_EQ(find_sequence(dir.path()).error(), "Couldn't read the first frame: not a PNG file");
}

TEST(FindSequence, NamesThatAreNotUtf8AreRefused) {
    // The record carries text, so such a frame could never be opened again by its name: no shot
    // is offered that can only fail when it is rendered.
    TempFolder dir;
    write_png(dir / "caf\xE9_01.png", 24, 16);
    write_png(dir / "caf\xE9_02.png", 24, 16);
    const std::string refused = "caf\xEF\xBF\xBD_01.png: the name isn't valid UTF-8 text, so it "
                                "can't be used. Rename it and drop it again.";
    // The message names the group's first frame.
    EXPECT_EQ(find_sequence(dir.path()).error(), refused);
    // A dropped frame of the group is refused the same way.
    EXPECT_EQ(find_sequence(dir / "caf\xE9_02.png").error(), refused);

    // Beside a group of good names the larger group is taken as before.
    write_png(dir / "ok_01.png", 24, 16);
    write_png(dir / "ok_02.png", 24, 16);
    write_png(dir / "ok_03.png", 24, 16);
    // The good group of three is chosen, so the refused names no longer block the result.
    Result<SequenceInfo> found = find_sequence(dir.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->prefix, "ok_");
}

TEST(FindSequence, NamesWithControlCharactersAreRefused) {
    TempFolder dir;
    write_png(dir / "x\nfile 'other.png'\ny_0001.png", 24, 16);
    write_png(dir / "x\nfile 'other.png'\ny_0003.png", 24, 16);
    // The message names the group's first frame.
    EXPECT_EQ(find_sequence(dir.path()).error(),
              "x\u240Afile 'other.png'\u240Ay_0001.png: names with line breaks or other control "
              "characters can't be used. Rename it and drop it again.");

    TempFolder parent;
    const std::filesystem::path folder = parent / "take\t2";
    std::filesystem::create_directory(folder);
    write_png(folder / "f_1.png", 16, 16);
    write_png(folder / "f_2.png", 16, 16);
    // The check also covers the folder's own name, and the message names that folder.
    EXPECT_EQ(find_sequence(folder).error(),
              "take\u24092: names with line breaks or other control characters can't be used. "
              "Rename it and drop it again.");
}

TEST(FindSequence, TrailingSeparatorAndLinkedFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "shots");
    write_png(dir / "shots" / "f_1.png", 16, 16);
    write_png(dir / "shots" / "f_2.png", 16, 16);
    std::filesystem::create_directory_symlink(dir / "shots", dir / "link");

    // dir keeps the link path as given rather than the folder it points to.
    Result<SequenceInfo> linked = find_sequence(dir / "link");
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_EQ(linked->dir, (dir / "link").string());
    EXPECT_EQ(linked->default_output, (dir / "link" / "f.mp4").string());

    // A trailing separator is kept as given in dir, and first_frame is joined to it without adding
    // another.
    Result<SequenceInfo> trailing = find_sequence(dir.path().string() + "/shots/");
    ASSERT_TRUE(trailing) << trailing.error();
    EXPECT_EQ(trailing->dir, dir.path().string() + "/shots/");
    EXPECT_EQ(trailing->first_frame, dir.path().string() + "/shots/f_1.png");
}

} // namespace
} // namespace rs::discovery
