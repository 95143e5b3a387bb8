/*
 * Exercises scan_sequence, which turns a list of dropped paths (folders, frames, loose pictures,
 * clips) into a ScanResult of cells plus skipped messages. It also tests the helpers
 * is_video_name, is_picture_name and choose_scan_error. Each test builds real files with
 * TempFolder, write_png and write_file. It then checks which mode each cell gets, the order of its
 * files, its fields, and which error text wins when nothing usable remains. scan_ok and scan_error
 * wrap the call so that an unexpected outcome fails the test but still returns a value later
 * checks can compare.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/scan.h"
#include "discovery/support/fixtures.h"

using rs::records::ScanResult;
using rs::records::SequenceInfo;

namespace rs::discovery {
namespace {

using test::TempFolder;
using test::write_file;
using test::write_png;

using test::NO_SEQUENCE;
using test::NOT_A_FRAME;
using test::ONLY_ONE;

// Records hold paths as strings, so expected values are built the same way to compare equal.
std::string text(const std::filesystem::path& path) {
    return path.string();
}

// EXPECT rather than ASSERT lets the test go on; an empty ScanResult is returned on failure so a
// following ASSERT on cells.size() fails cleanly instead of dereferencing an error result.
ScanResult scan_ok(const std::vector<std::string>& paths) {
    Result<ScanResult> result = scan_sequence(paths);
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? *result : ScanResult{};
}

// On an unexpected success the fixed text "(no rejection)" is returned, so EXPECT_EQ prints a
// readable mismatch and error() is never called on a success.
std::string scan_error(const std::vector<std::string>& paths) {
    Result<ScanResult> result = scan_sequence(paths);
    EXPECT_FALSE(result);
    return result ? std::string("(no rejection)") : result.error();
}

// Pads to four digits, e.g. prefix "shot_" and n = 7 give "shot_0007.png"; from and to must have
// at most four digits. Each frame is a real 32x24 PNG.
void make_frames(const TempFolder& dir, const std::string& prefix, int from, int to) {
    for (int n = from; n <= to; ++n) {
        std::string digits = std::to_string(n);
        write_png(dir / (prefix + std::string(4 - digits.size(), '0') + digits + ".png"), 32, 24);
    }
}

// Case is ignored in extensions. A leading dot refuses the name even with a good extension, a bare
// "png" has no extension, gif is not accepted, and only the last extension counts, so ".part"
// hides ".mp4".
TEST(NameTests, ExtensionsInAnyCaseButNotHiddenNames) {
    EXPECT_TRUE(is_video_name("Clip.MOV"));
    EXPECT_TRUE(is_video_name("a.webm"));
    EXPECT_TRUE(is_picture_name("PHOTO.JPG"));
    EXPECT_TRUE(is_picture_name("x.TgA"));
    EXPECT_FALSE(is_picture_name(".hidden.png"));
    EXPECT_FALSE(is_video_name(".clip.mp4"));
    EXPECT_FALSE(is_picture_name("png"));
    EXPECT_FALSE(is_picture_name("a.gif"));
    EXPECT_FALSE(is_video_name("a.mp4.part"));
}

// The first (sequence) message is kept only when the other one starts with "No " including the
// space. "No" alone and "Nothing" don't match and are returned, and so is a read error.
TEST(ChooseScanError, MessagesStartingWithNoGiveWay) {
    EXPECT_EQ(choose_scan_error("seq", "No PNG"), "seq");
    EXPECT_EQ(choose_scan_error("seq", "No "), "seq");
    EXPECT_EQ(choose_scan_error("seq", "No"), "No");
    EXPECT_EQ(choose_scan_error("seq", "Nothing"), "Nothing");
    EXPECT_EQ(choose_scan_error("seq", "Couldn't read a.png: x"), "Couldn't read a.png: x");
}

TEST(ScanSequence, FolderOfFramesGivesOneSequence) {
    TempFolder dir;
    make_frames(dir, "shot_", 1, 10);
    ScanResult result = scan_ok({text(dir.path())});
    ASSERT_EQ(result.cells.size(), 1u);
    EXPECT_EQ(result.cells[0].mode.text(), "sequence");
    EXPECT_EQ(result.cells[0].count, 10u);
    EXPECT_TRUE(result.skipped.empty());
}

// Order is natural and ignores case: "Beach2" comes before "beach10" because 2 < 10, and
// "arrival.PNG" comes first. notes.txt and the folder named sub.png are not pictures. ext comes
// from the first picture, start/end/count are positions 1..4, and the output is named after the
// folder.
TEST(ScanSequence, FreelyNamedPicturesGiveASlideshowInNaturalOrder) {
    TempFolder root;
    std::filesystem::create_directory(root / "Holiday");
    std::filesystem::path dir = root / "Holiday";
    write_png(dir / "beach10.png", 40, 30);
    write_png(dir / "Beach2.png", 40, 30);
    write_png(dir / "arrival.PNG", 40, 30);
    write_png(dir / "sunset.png", 40, 30);
    write_file(dir / "notes.txt", "");
    std::filesystem::create_directory(dir / "sub.png");

    ScanResult result = scan_ok({text(dir)});
    ASSERT_EQ(result.cells.size(), 1u);
    const SequenceInfo& show = result.cells[0];
    EXPECT_EQ(show.mode.text(), "slideshow");
    EXPECT_EQ(show.files,
              (std::vector<std::string>{text(dir / "arrival.PNG"), text(dir / "Beach2.png"),
                                        text(dir / "beach10.png"), text(dir / "sunset.png")}));
    EXPECT_EQ(show.dir, text(dir));
    EXPECT_EQ(show.ext, "PNG");
    EXPECT_EQ(show.start, 1u);
    EXPECT_EQ(show.end, 4u);
    EXPECT_EQ(show.count, 4u);
    EXPECT_EQ(show.first_frame, text(dir / "arrival.PNG"));
    EXPECT_EQ(show.default_output, text(dir / "Holiday.mp4"));
    EXPECT_FALSE(show.size_mismatch);
    EXPECT_EQ(show.prefix, "");
    EXPECT_EQ(show.pad, 0u);
}

// The broken b.png is left out of the size comparison, so three readable 40x30 pictures show no
// mismatch; only the readable 41-wide d.png turns it on.
TEST(ScanSequence, SlideshowSizeMismatchSkipsUnreadablePictures) {
    TempFolder dir;
    write_png(dir / "a.png", 40, 30);
    write_file(dir / "b.png", "broken");
    write_png(dir / "c.png", 40, 30);
    EXPECT_FALSE(scan_ok({text(dir.path())}).cells.at(0).size_mismatch);
    write_png(dir / "d.png", 41, 30);
    EXPECT_TRUE(scan_ok({text(dir.path())}).cells.at(0).size_mismatch);
}

// A lone numbered frame forms no sequence, so it becomes a slideshow of one with start = end = 1.
TEST(ScanSequence, SingleNumberedPictureIsASlideshow) {
    TempFolder dir;
    write_png(dir / "shot_0001.png", 20, 20);
    ScanResult result = scan_ok({text(dir.path())});
    ASSERT_EQ(result.cells.size(), 1u);
    EXPECT_EQ(result.cells[0].mode.text(), "slideshow");
    EXPECT_EQ(result.cells[0].start, 1u);
    EXPECT_EQ(result.cells[0].end, 1u);
}

// Only the first and last files get real JPEG content; the 48 empty ones between still pass, so
// only the ends are read. Prefix "IMG_" gives the output "IMG.mp4" without the trailing
// underscore.
TEST(ScanSequence, CameraPicturesAreANumberedSequence) {
    TempFolder dir;
    for (int n = 101; n <= 150; ++n) {
        write_file(dir / ("IMG_0" + std::to_string(n) + ".JPG"), "");
    }
    test::write_jpeg(dir / "IMG_0101.JPG", 64, 48, false);
    test::write_jpeg(dir / "IMG_0150.JPG", 64, 48, true);
    ScanResult result = scan_ok({text(dir.path())});
    ASSERT_EQ(result.cells.size(), 1u);
    EXPECT_EQ(result.cells[0].mode.text(), "sequence");
    EXPECT_EQ(result.cells[0].prefix, "IMG_");
    EXPECT_EQ(result.cells[0].pad, 4u);
    EXPECT_EQ(result.cells[0].count, 50u);
    EXPECT_EQ(result.cells[0].default_output, text(dir / "IMG.mp4"));

    // A first frame whose content is no JPEG fails the sequence and the slideshow alike; the
    // slideshow's own first picture is then reported.
    test::write_tga(dir / "IMG_0101.JPG", 16, 16);
    // The message names the file by its name only, not its full path.
    EXPECT_EQ(scan_error({text(dir.path())}), "Couldn't read IMG_0101.JPG: not a JPEG file");
}

TEST(ScanSequence, UnreadableFirstFrameFallsBackToTheSlideshow) {
    TempFolder dir;
    write_file(dir / "f_0001.png", "broken");
    write_png(dir / "f_0002.png", 16, 16);
    write_png(dir / "cover.png", 50, 16);
    ScanResult result = scan_ok({text(dir.path())});
    ASSERT_EQ(result.cells.size(), 1u);
    EXPECT_EQ(result.cells[0].mode.text(), "slideshow");
    EXPECT_EQ(result.cells[0].first_frame, text(dir / "cover.png"));
    EXPECT_EQ(result.cells[0].count, 3u);
    EXPECT_TRUE(result.cells[0].size_mismatch);
}

// Both the sequence and the slideshow attempt fail here; the sequence finder's message is the one
// reported.
TEST(ScanSequence, EmptyFolderReportsTheSequenceMessage) {
    TempFolder dir;
    EXPECT_EQ(scan_error({text(dir.path())}), NO_SEQUENCE);
}

// A single dropped frame scans its whole folder: all nine frames, with cover.jpg.png not taking
// over. A dropped free-named picture gives a slideshow of every picture in its folder (two here).
TEST(ScanSequence, ADroppedFrameOrPictureBringsItsFolder) {
    TempFolder dir;
    make_frames(dir, "shot_", 1, 9);
    write_png(dir / "cover.jpg.png", 20, 20);
    ScanResult frame = scan_ok({text(dir / "shot_0005.png")});
    ASSERT_EQ(frame.cells.size(), 1u);
    EXPECT_EQ(frame.cells[0].mode.text(), "sequence");
    EXPECT_EQ(frame.cells[0].count, 9u);

    TempFolder photos;
    write_png(photos / "cover.png", 20, 20);
    write_png(photos / "back.png", 20, 20);
    ScanResult picture = scan_ok({text(photos / "cover.png")});
    ASSERT_EQ(picture.cells.size(), 1u);
    EXPECT_EQ(picture.cells[0].mode.text(), "slideshow");
    EXPECT_EQ(picture.cells[0].count, 2u);
}

TEST(ScanSequence, SeveralDroppedPictures) {
    TempFolder dir;
    make_frames(dir, "shot_", 1, 9);
    // Two frames of one pattern still give the whole nine-frame sequence, not just the two
    // dropped.
    ScanResult two_frames = scan_ok({text(dir / "shot_0003.png"), text(dir / "shot_0007.png")});
    ASSERT_EQ(two_frames.cells.size(), 1u);
    EXPECT_EQ(two_frames.cells[0].mode.text(), "sequence");
    EXPECT_EQ(two_frames.cells[0].count, 9u);

    TempFolder loose;
    write_png(loose / "b.png", 20, 20);
    write_png(loose / "a.png", 20, 20);
    write_png(loose / "c.png", 20, 20);
    // Loose pictures give a slideshow of exactly the dropped ones, sorted a then b; c.png is left
    // out although it sits beside them.
    ScanResult pair = scan_ok({text(loose / "b.png"), text(loose / "a.png")});
    ASSERT_EQ(pair.cells.size(), 1u);
    EXPECT_EQ(pair.cells[0].files,
              (std::vector<std::string>{text(loose / "a.png"), text(loose / "b.png")}));

    // Frames of one pattern from two folders: only the first one's folder is searched.
    TempFolder first;
    TempFolder second;
    write_png(first / "shot_0001.png", 20, 20);
    write_png(second / "shot_0002.png", 20, 20);
    // second's folder is never searched, so shot_0001 stands alone in first's folder, and a single
    // frame yields ONLY_ONE.
    EXPECT_EQ(scan_error({text(first / "shot_0001.png"), text(second / "shot_0002.png")}),
              ONLY_ONE);

    // Frames of different patterns make a slideshow of exactly those pictures.
    ScanResult mixed = scan_ok({text(dir / "shot_0002.png"), text(loose / "c.png")});
    ASSERT_EQ(mixed.cells.size(), 1u);
    EXPECT_EQ(mixed.cells[0].mode.text(), "slideshow");
    // Files are ordered by file name, not by folder: "c.png" comes before "shot_0002.png".
    EXPECT_EQ(mixed.cells[0].files,
              (std::vector<std::string>{text(loose / "c.png"), text(dir / "shot_0002.png")}));
}

TEST(ScanSequence, OtherFilesAndMissingPaths) {
    TempFolder dir;
    write_file(dir / "notes.txt", "");
    // A lone unusable file fails the scan with a message naming it; an empty list has its own
    // text.
    EXPECT_EQ(scan_error({text(dir / "notes.txt")}),
              "notes.txt: not a picture or video the app can use.");
    EXPECT_EQ(scan_error({}), "Nothing usable was dropped.");
    EXPECT_EQ(scan_error({text(dir / "gone1.png"), text(dir / "gone2.png")}),
              "Those aren't PNG, JPEG, TIFF or TGA pictures.");
    // One missing picture: searched by its name and its folder only.
    EXPECT_EQ(scan_error({text(dir / "gone.png")}), NOT_A_FRAME);
    // The folder holds only notes.txt, so a missing frame name finds no group and gives ONLY_ONE.
    EXPECT_EQ(scan_error({text(dir / "shot_0001.png")}), ONLY_ONE);

    TempFolder frames;
    make_frames(frames, "f_", 1, 3);
    write_png(frames / "poster.png", 20, 20);
    std::filesystem::remove(frames / "f_0002.png");
    // f_0002 is gone but its name still matches the f_ pattern, so f_0001 and f_0003 form a
    // sequence.
    ScanResult by_name = scan_ok({text(frames / "f_0002.png")});
    EXPECT_EQ(by_name.cells.at(0).mode.text(), "sequence");
    // A missing name that is no frame falls back to a slideshow of its folder's pictures, even
    // though the folder also holds frames.
    ScanResult by_folder = scan_ok({text(frames / "missing.png")});
    EXPECT_EQ(by_folder.cells.at(0).mode.text(), "slideshow");

    // When another path yields a cell, an unusable file is reported in skipped rather than failing
    // the scan.
    ScanResult with_notes = scan_ok({text(dir / "notes.txt"), text(frames.path())});
    ASSERT_EQ(with_notes.cells.size(), 1u);
    EXPECT_EQ(with_notes.skipped,
              std::vector<std::string>{"notes.txt: not a picture or video the app can use."});
}

TEST(ScanSequence, SeveralPathsWithAFolderAmongMissingPictures) {
    TempFolder dir;
    make_frames(dir, "f_", 1, 3);
    std::filesystem::create_directory(dir / "sub");
    // Two loose picture paths that do not exist, then a folder: the pictures list resolves to
    // nothing, and the folder is scanned on its own.
    ScanResult result = scan_ok({text(dir / "gone.png"), text(dir.path()), text(dir / "x.png")});
    ASSERT_EQ(result.cells.size(), 1u);
    // The failed picture list becomes a skipped message. The subfolder "sub" is not scanned
    // because it was not dropped, so only one cell results.
    EXPECT_EQ(result.skipped,
              std::vector<std::string>{"Those aren't PNG, JPEG, TIFF or TGA pictures."});
}

// Cells are sorted naturally and case-insensitively: a, B2, b2, b10. B2 and b2 compare equal and
// keep drop order, B2 first. The loose picture's cell, whose dir is root, comes last.
TEST(ScanSequence, ShotsAreOrderedByLabelKeepingDropOrderForEqualLabels) {
    TempFolder root;
    for (const char* name : {"b10", "b2", "a"}) {
        std::filesystem::create_directory(root / name);
        write_png(root / name / "f_0001.png", 16, 16);
        write_png(root / name / "f_0002.png", 16, 16);
    }
    std::filesystem::create_directory(root / "B2");
    write_png(root / "B2" / "f_0001.png", 16, 16);
    write_png(root / "B2" / "f_0002.png", 16, 16);
    write_png(root / "loose.png", 16, 16);

    ScanResult result = scan_ok({text(root / "b10"), text(root / "B2"), text(root / "loose.png"),
                                 text(root / "b2"), text(root / "a")});
    std::vector<std::string> dirs;
    for (const SequenceInfo& cell : result.cells) {
        dirs.push_back(cell.dir);
    }
    EXPECT_EQ(dirs,
              (std::vector<std::string>{text(root / "a"), text(root / "B2"), text(root / "b2"),
                                        text(root / "b10"), text(root.path())}));
}

// A clip inside a sequence folder is neither probed nor reported in skipped.
TEST(ScanSequence, SequenceFolderIgnoresItsVideos) {
    TempFolder dir;
    make_frames(dir, "f_", 1, 3);
    write_file(dir / "clip.mp4", "not probed");
    ScanResult result = scan_ok({text(dir.path())});
    ASSERT_EQ(result.cells.size(), 1u);
    EXPECT_TRUE(result.skipped.empty());
}

TEST(ScanSequence, ClipsWithoutTheEncoderAreSkippedByName) {
    // The test executable has no encoder beside it.
    const std::string missing =
        "The bundled video encoder is missing (" REELSMITH_BUILD_DIR "/tests/discovery/ffmpeg).";
    TempFolder dir;
    write_file(dir / "b.mov", "");
    write_file(dir / "a10.mp4", "");
    write_file(dir / "a9.MKV", "");
    // A folder of only clips fails with the first clip in natural order: a9 before a10 because 9 <
    // 10, then b.
    EXPECT_EQ(scan_error({text(dir.path())}), "a9.MKV: " + missing);
    // Dropping a clip together with its own folder still leaves nothing usable.
    Result<ScanResult> both = scan_sequence({text(dir / "b.mov"), text(dir.path())});
    ASSERT_FALSE(both);

    TempFolder frames;
    make_frames(frames, "f_", 1, 2);
    ScanResult result = scan_ok({text(dir.path()), text(frames.path())});
    // Once a folder gives a cell, every clip's message goes to skipped, in the same natural order.
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"a9.MKV: " + missing, "a10.mp4: " + missing,
                                                        "b.mov: " + missing}));
}

} // namespace
} // namespace rs::discovery
