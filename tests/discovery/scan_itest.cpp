/*
 * Integration tests that send commands to the native side through DriverClient and check the JSON
 * it answers. scan_sequence takes dropped paths and returns cells: a slideshow, a numbered image
 * sequence or a single video clip. It also returns the skipped files, each with a reason. The
 * cells give sizes as shown, after pixel aspect and rotation. Clips come from the shared clips()
 * set or are made with the encoder, and each cell is found by its firstFrame path. Rejections
 * arrive as whole sentences and are compared exactly.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "discovery/support/clips.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"

namespace rs::discovery {
namespace {

using nlohmann::json;
using test::clips;
using test::DriverClient;
using test::TempFolder;

// The reason given for every clip that cannot be read, after the clip's file name and ": ".
constexpr const char* UNREADABLE = "Couldn't read that video. Is it a normal MP4 or MOV file?";

// The path as the string form the driver returns, so that paths compare as equal strings in the
// JSON.
std::string text(const std::filesystem::path& path) {
    return path.string();
}

// Searches the cells in order for the one whose firstFrame is `file`. It returns nullptr when none
// matches.
const json* cell_with_file(const json& cells, const std::filesystem::path& file) {
    for (const json& cell : cells) {
        if (cell.at("firstFrame") == text(file)) {
            return &cell;
        }
    }
    return nullptr;
}

// The frame count a clip's rate and length give, rounded as the native side rounds.
std::uint64_t frames_of(const json& cell) {
    // Frames are rate times duration, with the rate given as fpsNum over fpsDen. For example, 25 /
    // 1 at 2.0 seconds rounds to 50. A result below 1 becomes 1, so a very short clip still counts
    // one frame.
    double frames = std::round(cell.at("fpsNum").get<double>() / cell.at("fpsDen").get<double>() *
                               cell.at("duration").get<double>());
    return frames < 1 ? 1 : static_cast<std::uint64_t>(frames);
}

// The shared folder holds clips and one picture. A single slideshow cell of that picture, with
// nothing skipped, shows that the clips were never probed.
TEST(ScanClips, FolderWithAPictureIsASlideshowAndItsClipsAreNotProbed) {
    const test::ClipSet& set = clips();
    DriverClient driver;
    test::DriverReply reply = driver.send("scan_sequence", {{"paths", {text(set.folder)}}});
    ASSERT_TRUE(reply.ok()) << reply.line;
    const json& cells = reply.value().at("cells");
    ASSERT_EQ(cells.size(), 1u) << reply.line;
    EXPECT_EQ(cells[0].at("mode"), "slideshow");
    EXPECT_EQ(cells[0].at("files"), json{text(set.picture)});
    EXPECT_EQ(cells[0].at("width"), 200);
    EXPECT_EQ(cells[0].at("height"), 100);
    EXPECT_EQ(reply.value().at("skipped"), json::array());
}

TEST(ScanClips, DroppedClipsAreDescribedByTheEncoder) {
    const test::ClipSet& set = clips();
    DriverClient driver;
    test::DriverReply reply =
        driver.send("scan_sequence", {{"paths",
                                       {text(set.turned), text(set.sound), text(set.silent),
                                        text(set.covered), text(set.music), text(set.corrupt)}}});
    ASSERT_TRUE(reply.ok()) << reply.line;
    const json& cells = reply.value().at("cells");
    // Six clips go in and two are unreadable, which leaves four cells.
    ASSERT_EQ(cells.size(), 4u) << reply.line;
    std::vector<std::string> order;
    for (const json& cell : cells) {
        order.push_back(cell.at("firstFrame"));
    }
    // Cells come back sorted by file name, covered, silent, sound and turned, not in the order the
    // paths were sent. Skipped files keep the order they were sent in.
    EXPECT_EQ(order, (std::vector<std::string>{text(set.covered), text(set.silent), text(set.sound),
                                               text(set.turned)}));
    EXPECT_EQ(reply.value().at("skipped"), (json{std::string("music.mp4: ") + UNREADABLE,
                                                 std::string("corrupt.mp4: ") + UNREADABLE}));

    const json& sound = *cell_with_file(cells, set.sound);
    EXPECT_EQ(sound.at("mode"), "video");
    EXPECT_EQ(sound.at("dir"), text(set.folder));
    EXPECT_EQ(sound.at("prefix"), "sound");
    EXPECT_EQ(sound.at("ext"), "mp4");
    // A clip is treated as a one-item sequence with no padding, frame numbers 1 to 1, and the clip
    // as its only file.
    EXPECT_EQ(sound.at("pad"), 0);
    EXPECT_EQ(sound.at("start"), 1);
    EXPECT_EQ(sound.at("end"), 1);
    EXPECT_EQ(sound.at("width"), 320);
    EXPECT_EQ(sound.at("height"), 240);
    EXPECT_EQ(sound.at("fpsNum"), 25);
    EXPECT_EQ(sound.at("fpsDen"), 1);
    EXPECT_NEAR(sound.at("duration").get<double>(), 2.0, 0.1);
    EXPECT_EQ(sound.at("count"), frames_of(sound));
    EXPECT_EQ(sound.at("hasAudio"), true);
    EXPECT_EQ(sound.at("files"), json{text(set.sound)});
    // The clip is itself sound.mp4, so its expected output name carries " (2)". The silent clip is
    // a .mov and keeps the plain name silent.mp4.
    EXPECT_EQ(sound.at("defaultOutput"), text(set.folder / "sound (2).mp4"));

    const json& silent = *cell_with_file(cells, set.silent);
    EXPECT_EQ(silent.at("fpsNum"), 30000);
    EXPECT_EQ(silent.at("fpsDen"), 1001);
    EXPECT_EQ(silent.at("hasAudio"), false);
    EXPECT_EQ(silent.at("width"), 160);
    EXPECT_EQ(silent.at("height"), 120);
    EXPECT_EQ(silent.at("count"), frames_of(silent));
    EXPECT_EQ(silent.at("ext"), "mov");
    EXPECT_EQ(silent.at("defaultOutput"), text(set.folder / "silent.mp4"));

    const json& turned = *cell_with_file(cells, set.turned);
    // The turned clip is expected with width and height swapped, portrait rather than landscape.
    EXPECT_EQ(turned.at("width"), 120);
    EXPECT_EQ(turned.at("height"), 160);

    const json& covered = *cell_with_file(cells, set.covered);
    EXPECT_EQ(covered.at("width"), 192);
    EXPECT_EQ(covered.at("height"), 108);
}

// take9 must come before take10. A plain string order would put "take10" first, so this checks
// that frame numbers are compared as numbers. The corrupt take2.MP4 is only skipped, because
// readable clips remain.
TEST(ScanClips, FolderWithOnlyClipsProbesEachInNaturalOrder) {
    const test::ClipSet& set = clips();
    TempFolder dir;
    std::filesystem::copy_file(set.silent, dir / "take10.mov");
    std::filesystem::copy_file(set.sound, dir / "take9.mp4");
    std::filesystem::copy_file(set.corrupt, dir / "take2.MP4");
    DriverClient driver;
    test::DriverReply reply = driver.send("scan_sequence", {{"paths", {text(dir.path())}}});
    ASSERT_TRUE(reply.ok()) << reply.line;
    const json& cells = reply.value().at("cells");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].at("firstFrame"), text(dir / "take9.mp4"));
    EXPECT_EQ(cells[1].at("firstFrame"), text(dir / "take10.mov"));
    EXPECT_EQ(reply.value().at("skipped"), json{std::string("take2.MP4: ") + UNREADABLE});

    // Only unreadable clips: the first clip's text is the rejection.
    TempFolder bad;
    std::filesystem::copy_file(set.corrupt, bad / "b.mkv");
    std::filesystem::copy_file(set.music, bad / "a.mp4");
    test::DriverReply rejected = driver.send("scan_sequence", {{"paths", {text(bad.path())}}});
    // When every clip fails, the whole scan fails. Its error is the first clip's skip text in name
    // order, a.mp4 before b.mkv.
    EXPECT_EQ(rejected.error(), std::string("a.mp4: ") + UNREADABLE);
}

// Clips whose pixels are not square, as cameras, DVDs and broadcast recordings make them: each
// has the size it is shown at, also when its container says another aspect than its codec, and
// when it is turned.
TEST(ScanClips, NonSquarePixelsGiveTheShownSize) {
    TempFolder dir;
    // Encodes a 0.2-second H.264 clip of the given size with its sample aspect set to `aspect`.
    auto clip = [&](const char* name, const char* size, const char* aspect) {
        const std::filesystem::path path = dir / name;
        test::encode({"-f", "lavfi", "-i", std::string("testsrc2=s=") + size + ":r=25:d=0.2", "-vf",
                      std::string("setsar=") + aspect, "-c:v", "libx264", "-preset", "ultrafast",
                      "-pix_fmt", "yuv420p", text(path)});
        return path;
    };
    const std::filesystem::path wide = clip("wide.mp4", "128x96", "21/16");
    const std::filesystem::path pal = clip("pal.mov", "720x576", "16/15");
    const std::filesystem::path ntsc = clip("ntsc.mp4", "720x480", "8/9");
    const std::filesystem::path dvd = dir / "dvd.mkv";
    // Copies the pal clip into another container that declares a 16:9 display aspect, while the
    // stream itself keeps its 16/15 sample aspect.
    test::encode({"-i", text(pal), "-c", "copy", "-aspect", "16:9", text(dvd)});
    const std::filesystem::path turned = dir / "turned.mp4";
    // Copies the wide clip with a 90-degree display rotation and no re-encoding.
    test::encode({"-display_rotation", "90", "-i", text(wide), "-c", "copy", text(turned)});

    DriverClient driver;
    test::DriverReply reply = driver.send(
        "scan_sequence", {{"paths", {text(wide), text(pal), text(ntsc), text(dvd), text(turned)}}});
    ASSERT_TRUE(reply.ok()) << reply.line;
    const json& cells = reply.value().at("cells");
    ASSERT_EQ(cells.size(), 5u) << reply.line;
    struct Case {
        std::filesystem::path clip;
        int width;
        int height;
    } cases[] = {
        {wide, 168, 96}, {pal, 768, 576}, {ntsc, 720, 540}, {dvd, 1024, 576}, {turned, 96, 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.filename().string());
        const json* cell = cell_with_file(cells, c.clip);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->at("width"), c.width);
        EXPECT_EQ(cell->at("height"), c.height);
    }
}

TEST(ScanPictures, FramesOfSeveralSizesInAFolderWithAnAwkwardName) {
    TempFolder root;
    // The folder name holds a space, single and double quotes, a percent sign and non-ASCII UTF-8,
    // all of which must pass through paths and JSON unchanged.
    std::filesystem::path dir = root / "Shots 'one' \"two\" 50% \xC3\xA9t\xC3\xA9 \xE6\x97\xA5";
    std::filesystem::create_directory(dir);
    // The encoder reads '%' in an output name as a pattern, so the frames are made elsewhere.
    test::encode({"-f", "lavfi", "-i", "testsrc=size=96x54:rate=25", "-frames:v", "3",
                  (root / "frame_%03d.png").string()});
    // "-update 1" writes the single frame to exactly this name, with no pattern. This fourth frame
    // is 128 x 72, unlike the first three.
    test::encode({"-f", "lavfi", "-i", "testsrc=size=128x72", "-frames:v", "1", "-update", "1",
                  (root / "frame_004.png").string()});
    for (const char* name : {"frame_001.png", "frame_002.png", "frame_003.png", "frame_004.png"}) {
        std::filesystem::rename(root / name, dir / name);
    }
    DriverClient driver;
    test::DriverReply reply = driver.send("scan_sequence", {{"paths", {text(dir)}}});
    ASSERT_TRUE(reply.ok()) << reply.line;
    const json& cell = reply.value().at("cells").at(0);
    EXPECT_EQ(cell.at("mode"), "sequence");
    EXPECT_EQ(cell.at("dir"), text(dir));
    EXPECT_EQ(cell.at("prefix"), "frame_");
    EXPECT_EQ(cell.at("pad"), 3);
    EXPECT_EQ(cell.at("count"), 4);
    EXPECT_EQ(cell.at("width"), 96);
    EXPECT_EQ(cell.at("height"), 54);
    // The cell takes its size from the first frame, 96 x 54, and flags that a later frame differs.
    EXPECT_EQ(cell.at("sizeMismatch"), true);
    EXPECT_EQ(cell.at("firstFrame"), text(dir / "frame_001.png"));
    // The default output is named after the prefix without its trailing underscore.
    // suggest_output, given the same folder and prefix, must agree.
    EXPECT_EQ(cell.at("defaultOutput"), text(dir / "frame.mp4"));

    test::DriverReply suggestion =
        driver.send("suggest_output", {{"dir", text(dir)}, {"base", "frame_"}});
    ASSERT_TRUE(suggestion.ok()) << suggestion.line;
    EXPECT_EQ(suggestion.value(), text(dir / "frame.mp4"));
}

// Each rejection must reach the page as the exact sentence: a file with no usable extension, an
// empty path list, a folder with no numbered pictures, and a request missing its required key.
TEST(ScanPictures, RejectionsReachThePageUnchanged) {
    TempFolder dir;
    test::write_file(dir / "notes.txt", "");
    DriverClient driver;
    EXPECT_EQ(driver.send("scan_sequence", {{"paths", {text(dir / "notes.txt")}}}).error(),
              "notes.txt: not a picture or video the app can use.");
    EXPECT_EQ(driver.send("scan_sequence", {{"paths", json::array()}}).error(),
              "Nothing usable was dropped.");
    EXPECT_EQ(driver.send("scan_sequence", {{"paths", {text(dir.path())}}}).error(),
              "No image sequence found there. Looking for PNG, JPEG, TIFF or TGA files with frame "
              "numbers.");
    EXPECT_EQ(driver.send("scan_sequence", json::object()).error(),
              "invalid args `paths` for command `scan_sequence`: command scan_sequence missing "
              "required key paths");
}

} // namespace
} // namespace rs::discovery
