/*
 * Integration tests that run the command driver as a child process through DriverClient and check
 * its replies to thumbnail, probe_audio and scan_sequence. Thumbnails land in a folder named
 * rlsmith-<pid>-thumbs under the driver's TMPDIR and are numbered per process; the tests track
 * which calls use up a number, measure each output with picture_size or an encoder-computed
 * average colour, and check how the folder is made private. Media comes from the shared clip set
 * or is encoded on the spot.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/driver_client.h"
#include "discovery/picture_size.h"
#include "discovery/support/clips.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"
#include "platform/process.h"

namespace rs::discovery {
namespace {

using nlohmann::json;
using test::clips;
using test::DriverClient;
using test::TempFolder;

std::string text(const std::filesystem::path& path) {
    return path.string();
}

// Only mode, first frame, file list and duration vary; every other field is a fixed value shared
// by all tests.
json cell(const char* mode, const std::filesystem::path& first, std::vector<std::string> files,
          double duration) {
    return json{{"dir", "/"},
                {"prefix", ""},
                {"pad", 0},
                {"ext", "png"},
                {"start", 1},
                {"end", 1},
                {"count", 1},
                {"missing", 0},
                {"width", 16},
                {"height", 16},
                {"firstFrame", text(first)},
                {"defaultOutput", ""},
                {"otherSequences", 0},
                {"sizeMismatch", false},
                {"mode", mode},
                {"files", files},
                {"duration", duration}};
}

// A copy of the command driver in a folder of its own, with or without the encoder beside it.
struct LoneDriver {
    // Declared before the two paths, so the folder exists when they are built from it.
    TempFolder folder;
    std::filesystem::path program = folder / "command-driver";
    std::filesystem::path encoder = folder / "ffmpeg";

    // The driver is copied alone, so an encoder sits beside it only after add_encoder, and
    // removing that copy takes it away again.
    LoneDriver() { std::filesystem::copy_file(test::build_tool("command-driver"), program); }
    void add_encoder() { std::filesystem::copy_file(test::build_tool("ffmpeg"), encoder); }
    std::string missing_text() const {
        return "The bundled video encoder is missing (" + text(encoder) + ").";
    }
};

TEST(Thumbnail, NumbersFilesAndPreviewsEachKindOfShot) {
    const test::ClipSet& set = clips();
    TempFolder tmp;
    LoneDriver lone;
    lone.add_encoder();
    // TMPDIR points at tmp so the thumbnail folder lands where the test can look for it.
    DriverClient driver({{"TMPDIR", text(tmp.path())}}, text(lone.program));
    // Each driver process has its own folder, named from its pid.
    std::filesystem::path folder = tmp / ("rlsmith-" + std::to_string(driver.pid()) + "-thumbs");

    test::DriverReply clip =
        driver.send("thumbnail", {{"cell", cell("video", "/ignored.png", {text(set.sound)}, 2.0)}});
    ASSERT_TRUE(clip.ok()) << clip.line;
    EXPECT_EQ(clip.value(), text(folder / "0.jpg"));
    Result<PictureSize> size = picture_size(folder / "0.jpg");
    ASSERT_TRUE(size) << size.error();
    // 320x240 brought to a height of 96 is 128 wide.
    EXPECT_EQ(*size, (PictureSize{128, 96}));

    // A sequence (or any mode but the two named ones) previews its first frame.
    test::DriverReply frame =
        driver.send("thumbnail", {{"cell", cell("Video", set.picture, {text(set.sound)}, 2.0)}});
    ASSERT_TRUE(frame.ok()) << frame.line;
    EXPECT_EQ(frame.value(), text(folder / "1.jpg"));
    // The 200x100 still at a height of 96 is 192 wide.
    EXPECT_EQ(*picture_size(folder / "1.jpg"), (PictureSize{192, 96}));

    // A failed run still uses its number up.
    test::DriverReply empty =
        driver.send("thumbnail", {{"cell", cell("slideshow", set.picture, {}, 0)}});
    // This failure and the next one take numbers 2 and 3.
    EXPECT_EQ(empty.error(), "no thumbnail");
    test::DriverReply broken =
        driver.send("thumbnail", {{"cell", cell("video", set.picture, {text(set.corrupt)}, 10)}});
    EXPECT_EQ(broken.error(), "no thumbnail");

    // Without the encoder the number is used up too; once it is back the next call works.
    std::filesystem::remove(lone.encoder);
    test::DriverReply missing = driver.send(
        "thumbnail", {{"cell", cell("slideshow", set.picture, {text(set.picture)}, 0)}});
    // This failure takes number 4, so the next success gets 5.
    EXPECT_EQ(missing.error(), lone.missing_text());
    lone.add_encoder();
    test::DriverReply back = driver.send(
        "thumbnail", {{"cell", cell("slideshow", set.picture, {text(set.picture)}, 0)}});
    ASSERT_TRUE(back.ok()) << back.line;
    EXPECT_EQ(back.value(), text(folder / "5.jpg"));

    // An argument that is missing uses no number.
    EXPECT_EQ(driver.send("thumbnail", json::object()).error(),
              "invalid args `cell` for command `thumbnail`: command thumbnail missing required key "
              "cell");
    // An empty file list still works for a sequence, since it previews the first frame.
    EXPECT_EQ(driver.send("thumbnail", {{"cell", cell("sequence", set.picture, {}, 0)}}).value(),
              text(folder / "6.jpg"));

    EXPECT_EQ(driver.finish(), 0);
}

// A clip's preview has the shape the clip is shown at, whatever the shape of its pixels, turned
// as it is shown.
TEST(Thumbnail, AClipIsPreviewedAtItsShownShape) {
    TempFolder media;
    const std::filesystem::path wide = media / "wide.mp4";
    // setsar 21/16 makes the 128x96 stored pixels show as 168x96, since 128 × 21/16 = 168.
    test::encode({"-f", "lavfi", "-i", "testsrc2=s=128x96:r=25:d=1", "-vf", "setsar=21/16", "-c:v",
                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", text(wide)});
    const std::filesystem::path turned = media / "turned.mp4";
    // The stream is copied unchanged with only a 90° display rotation added, so it shows as
    // 96x168; at height 96 that is 54.9 wide, cut to the even 54.
    test::encode({"-display_rotation", "90", "-i", text(wide), "-c", "copy", text(turned)});
    const std::filesystem::path dvd = media / "dvd.mkv";
    // The stated 16:9 shape is what counts here: 96 × 16/9 = 170.7, shown as 170.
    test::encode({"-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=1", "-vf", "setsar=16/15", "-c:v",
                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-aspect", "16:9",
                  text(dvd)});
    struct Case {
        std::filesystem::path clip;
        PictureSize size;
    } cases[] = {
        {wide, {168, 96}},  // 7:4
        {turned, {54, 96}}, // 4:7, the width made even
        {dvd, {170, 96}},   // 16:9
        {clips().sound, {128, 96}},
    };
    DriverClient driver;
    // One driver serves every case, and SCOPED_TRACE names the clip in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.filename().string());
        test::DriverReply made = driver.send(
            "thumbnail", {{"cell", cell("video", "/ignored.png", {text(c.clip)}, 1.0)}});
        ASSERT_TRUE(made.ok()) << made.line;
        // The reply's value is the path of the written preview.
        Result<PictureSize> size = picture_size(made.value().get<std::string>());
        ASSERT_TRUE(size) << size.error();
        EXPECT_EQ(*size, c.size);
    }
    EXPECT_EQ(driver.finish(), 0);
}

// The average colour of a picture, as red, green and blue from 0 to 255.
std::array<int, 3> average_colour(const std::filesystem::path& picture) {
    // Area scaling to 1x1 averages every pixel, so the raw rgb24 output is exactly three bytes on
    // standard output.
    Result<platform::CapturedRun> run = platform::run_captured(
        test::build_tool("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-i", text(picture), "-vf", "scale=1:1:flags=area",
         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // A failed read is recorded without stopping the test, and the -1 values then fail every range
    // check below.
    if (!run || !run->status.success() || run->out.size() != 3) {
        ADD_FAILURE() << "cannot read the colour of " << picture;
        return {-1, -1, -1};
    }
    // Going through unsigned char keeps bytes above 127 from turning negative.
    return {static_cast<unsigned char>(run->out[0]), static_cast<unsigned char>(run->out[1]),
            static_cast<unsigned char>(run->out[2])};
}

TEST(Thumbnail, ShowsTransparencyTheWayTheVideoDoes) {
    TempFolder media;
    // Full red at half opacity, in each picture format that holds transparency.
    const std::string half_red = "color=c=red@0.5:s=64x32,format=";
    for (const char* name : {"half.png", "half.tif"}) {
        test::encode(
            {"-f", "lavfi", "-i", half_red + "rgba", "-frames:v", "1", text(media / name)});
    }
    test::encode(
        {"-f", "lavfi", "-i", half_red + "bgra", "-frames:v", "1", text(media / "half.tga")});
    test::encode(
        {"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", text(media / "red.jpg")});
    // A clip keeps no transparency in the video: its colours are used as they are stored.
    test::encode({"-f", "lavfi", "-i", half_red + "rgba", "-frames:v", "2", "-c:v", "png",
                  text(media / "half.mov")});

    struct Case {
        const char* mode;
        const char* file;
        int red_from;
        int red_to;
    } cases[] = {
        // Half of full red laid over black, as the render lays pictures: about 127.
        {"slideshow", "half.png", 110, 145}, {"sequence", "half.png", 110, 145},
        {"sequence", "half.tif", 110, 145},  {"slideshow", "half.tga", 110, 145},
        {"slideshow", "red.jpg", 240, 255},  {"video", "half.mov", 240, 255},
    };
    DriverClient driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.file);
        std::filesystem::path input = media / c.file;
        // The same file is both the first frame and the only listed file, so each mode finds the
        // picture wherever it looks.
        test::DriverReply made =
            driver.send("thumbnail", {{"cell", cell(c.mode, input, {text(input)}, 0.0)}});
        ASSERT_TRUE(made.ok()) << made.line;
        std::array<int, 3> colour = average_colour(made.value().get<std::string>());
        EXPECT_GE(colour[0], c.red_from) << colour[0];
        EXPECT_LE(colour[0], c.red_to) << colour[0];
        // Green and blue must stay near zero in every case, transparent or not.
        EXPECT_LE(colour[1], 20) << colour[1];
        EXPECT_LE(colour[2], 20) << colour[2];
    }
    EXPECT_EQ(driver.finish(), 0);
}

TEST(Thumbnail, FolderThatCannotBeMadeUsesNoNumber) {
    const test::ClipSet& set = clips();
    TempFolder tmp;
    // An empty file where TMPDIR points makes the folder under it impossible to create.
    test::write_file(tmp / "blocker", "");
    DriverClient driver({{"TMPDIR", text(tmp / "blocker")}});
    const json sequence = cell("sequence", set.picture, {}, 0);
    EXPECT_EQ(driver.send("thumbnail", {{"cell", sequence}}).error(),
              "Not a directory (os error 20)");

    // The same driver process goes on, so its next success shows whether the failure took a
    // number.
    std::filesystem::remove(tmp / "blocker");
    std::filesystem::create_directory(tmp / "blocker");
    test::DriverReply made = driver.send("thumbnail", {{"cell", sequence}});
    ASSERT_TRUE(made.ok()) << made.line;
    // The first success after the failure is still numbered 0.
    EXPECT_EQ(
        made.value(),
        text(tmp / "blocker" / ("rlsmith-" + std::to_string(driver.pid()) + "-thumbs") / "0.jpg"));
}

// The folder is this user's alone: whatever else stands in its place is removed, never
// followed, and a folder of another user that cannot be removed is reported.
TEST(Thumbnail, FolderIsPrivateWhateverStoodInItsPlace) {
    const test::ClipSet& set = clips();
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "elsewhere");
    const json sequence = cell("sequence", set.picture, {}, 0);
    struct Case {
        const char* name;
        // Each case plants something at the folder's place before the driver's first thumbnail
        // call.
        void (*plant)(const std::filesystem::path& place, const std::filesystem::path& elsewhere);
    } cases[] = {
        {"file", [](const std::filesystem::path& place,
                    const std::filesystem::path&) { test::write_file(place, ""); }},
        {"link to another folder",
         [](const std::filesystem::path& place, const std::filesystem::path& elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere, place);
         }},
        {"our folder open to everyone",
         [](const std::filesystem::path& place, const std::filesystem::path&) {
             std::filesystem::create_directory(place);
             std::filesystem::permissions(place, std::filesystem::perms::all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver per case means a new pid and so a new folder name.
        DriverClient driver({{"TMPDIR", text(tmp.path())}});
        std::filesystem::path place = tmp / ("rlsmith-" + std::to_string(driver.pid()) + "-thumbs");
        c.plant(place, tmp / "elsewhere");
        test::DriverReply made = driver.send("thumbnail", {{"cell", sequence}});
        ASSERT_TRUE(made.ok()) << made.line;
        EXPECT_EQ(made.value(), text(place / "0.jpg"));
        EXPECT_FALSE(std::filesystem::is_symlink(place));
        // owner_all is read, write and search for the owner alone, with no rights for group or
        // others.
        EXPECT_EQ(std::filesystem::status(place).permissions(), std::filesystem::perms::owner_all);
        EXPECT_TRUE(std::filesystem::is_empty(tmp / "elsewhere")) << "written through the link";
        EXPECT_EQ(driver.finish(), 0);
        // Clearing the folder leaves tmp holding only elsewhere between cases.
        std::filesystem::remove_all(place);
    }
    // Skipping after the loop keeps the three cases above checked for users other than root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to make";
    }
    DriverClient driver({{"TMPDIR", text(tmp.path())}});
    std::filesystem::path place = tmp / ("rlsmith-" + std::to_string(driver.pid()) + "-thumbs");
    std::filesystem::create_directory(place);
    test::write_file(place / "theirs.jpg", "theirs");
    // The folder, holding a file, is handed to another owner id, so the driver can neither use it
    // as its own nor remove it.
    ASSERT_EQ(::chown(place.c_str(), 65534, 65534), 0);
    EXPECT_EQ(driver.send("thumbnail", {{"cell", sequence}}).error(),
              "\"" + text(place) +
                  "\" isn't this user's own folder and can't be removed: Directory not empty "
                  "(os error 39)");
    EXPECT_EQ(driver.finish(), 0);
}

TEST(ProbeAudio, LengthOfSoundOrTheReasonThereIsNone) {
    const test::ClipSet& set = clips();
    DriverClient driver;
    test::DriverReply tone = driver.send("probe_audio", {{"path", text(set.tone)}});
    ASSERT_TRUE(tone.ok()) << tone.line;
    // tone.wav lasts exactly 1.5 s and is compared exactly; the clip's length is allowed 0.1 s
    // either way.
    EXPECT_DOUBLE_EQ(tone.value().at("duration").get<double>(), 1.5);

    test::DriverReply clip = driver.send("probe_audio", {{"path", text(set.sound)}});
    ASSERT_TRUE(clip.ok()) << clip.line;
    EXPECT_NEAR(clip.value().at("duration").get<double>(), 2.0, 0.1);

    const std::string no_audio = "That file doesn't contain any audio I can use. Try a WAV, MP3, "
                                 "M4A/AAC, AIFF, FLAC or OGG file.";
    // A still picture, a clip without sound, unreadable bytes and a path that does not exist all
    // give the same message.
    EXPECT_EQ(driver.send("probe_audio", {{"path", text(set.picture)}}).error(), no_audio);
    EXPECT_EQ(driver.send("probe_audio", {{"path", text(set.silent)}}).error(), no_audio);
    EXPECT_EQ(driver.send("probe_audio", {{"path", text(set.corrupt)}}).error(), no_audio);
    EXPECT_EQ(driver.send("probe_audio", {{"path", text(set.folder / "gone.wav")}}).error(),
              no_audio);
}

TEST(MissingEncoder, EveryRunNamesTheExpectedPathUntilItIsBack) {
    const test::ClipSet& set = clips();
    LoneDriver lone;
    // An empty environment and the lone copy, which has no encoder beside it yet.
    DriverClient driver({}, text(lone.program));
    test::DriverReply scan =
        driver.send("scan_sequence", {{"paths", {text(set.sound), text(set.picture)}}});
    ASSERT_TRUE(scan.ok()) << scan.line;
    // The picture keeps the scan going, and the clip alone is skipped, its file name put before
    // the reason.
    EXPECT_EQ(scan.value().at("skipped"), json{"sound.mp4: " + lone.missing_text()});
    // With only a clip there is nothing left to scan, so the whole call fails with that reason.
    EXPECT_EQ(driver.send("scan_sequence", {{"paths", {text(set.silent)}}}).error(),
              "silent.mov: " + lone.missing_text());
    EXPECT_EQ(driver.send("probe_audio", {{"path", text(set.tone)}}).error(), lone.missing_text());

    lone.add_encoder();
    test::DriverReply after = driver.send("scan_sequence", {{"paths", {text(set.silent)}}});
    ASSERT_TRUE(after.ok()) << after.line;
    // silent.mov runs at 29.97 fps, whose frame-rate numerator is 30000.
    EXPECT_EQ(after.value().at("cells").at(0).at("fpsNum"), 30000);
    EXPECT_TRUE(driver.send("probe_audio", {{"path", text(set.tone)}}).ok());
}

} // namespace
} // namespace rs::discovery
