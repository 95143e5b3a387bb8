// Dropped files that are not what their names say, through the command driver and the real
// encoder: manifests named like clips or soundtracks, clips whose metadata poses as their own
// description, pipes posing as files, and encoder runs that never end.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/driver_client.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"
#include "platform/process.h"

namespace rs::discovery {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::DriverClient;
using test::TempFolder;

constexpr const char* UNREADABLE = "Couldn't read that video. Is it a normal MP4 or MOV file?";
constexpr const char* NO_AUDIO = "That file doesn't contain any audio I can use. Try a WAV, MP3, "
                                 "M4A/AAC, AIFF, FLAC or OGG file.";

// Long enough for any real answer, short enough that a hang fails the test.
constexpr std::chrono::seconds ANSWER_LIMIT(20);

std::string text(const fs::path& path) {
    return path.string();
}

std::string dash_manifest(const std::string& base_url, const char* mime) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                       "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" "
                       "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\">\n"
                       "  <Period>\n    <AdaptationSet mimeType=\"") +
           mime +
           "\">\n      <Representation id=\"1\" bandwidth=\"100000\">\n"
           "        <BaseURL>" +
           base_url +
           "</BaseURL>\n      </Representation>\n    </AdaptationSet>\n  </Period>\n</MPD>\n";
}

json video_cell(const fs::path& clip) {
    return json{{"dir", "/"},
                {"prefix", ""},
                {"pad", 0},
                {"ext", "mp4"},
                {"start", 1},
                {"end", 1},
                {"count", 1},
                {"missing", 0},
                {"width", 16},
                {"height", 16},
                {"firstFrame", text(clip)},
                {"defaultOutput", ""},
                {"otherSequences", 0},
                {"sizeMismatch", false},
                {"mode", "video"},
                {"files", {text(clip)}},
                {"duration", 2.0}};
}

class HostileInput : public ::testing::Test {
protected:
    // A clip outside the drop (a 64x48 picture at 10 fps, 2 s, with sound) and a sound-only
    // file beside it, which the manifests point at.
    void SetUp() override {
        fs::create_directories(m_folder / "private");
        fs::create_directories(m_folder / "drop");
        test::encode({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-f", "lavfi",
                      "-i", "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                      "aac", "-shortest", text(m_folder / "private/secret.mp4")});
        test::encode({"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac",
                      text(m_folder / "private/secret.m4a")});
    }

    fs::path drop(const std::string& name) const { return m_folder / "drop" / name; }

    TempFolder m_folder;
};

TEST_F(HostileInput, ManifestNamedLikeAClipIsRefusedAtTheProbeAndTheThumbnail) {
    std::ofstream(drop("evil.mp4")) << dash_manifest("../private/secret.mp4", "video/mp4");
    std::ofstream(drop("playlist.mp4")) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                           "../private/secret.mp4\n#EXT-X-ENDLIST\n";
    DriverClient driver;
    test::DriverReply scan = driver.send(
        "scan_sequence", {{"paths", {text(drop("evil.mp4")), text(drop("playlist.mp4"))}}},
        ANSWER_LIMIT);
    EXPECT_EQ(scan.error(), "evil.mp4: That file isn't an MP4, MOV, MKV, WEBM or AVI video.")
        << scan.line;

    // The encoder itself reads HLS only from files named as playlists.
    test::DriverReply playlist =
        driver.send("scan_sequence", {{"paths", {text(drop("playlist.mp4"))}}}, ANSWER_LIMIT);
    EXPECT_EQ(playlist.error(), std::string("playlist.mp4: ") + UNREADABLE) << playlist.line;

    test::DriverReply preview =
        driver.send("thumbnail", {{"cell", video_cell(drop("evil.mp4"))}}, ANSWER_LIMIT);
    EXPECT_EQ(preview.error(), "no thumbnail") << preview.line;
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(HostileInput, ManifestNamedLikeASoundtrackIsRefused) {
    std::ofstream(drop("song.mp3")) << dash_manifest("../private/secret.m4a", "audio/mp4");
    DriverClient driver;
    test::DriverReply audio =
        driver.send("probe_audio", {{"path", text(drop("song.mp3"))}}, ANSWER_LIMIT);
    EXPECT_EQ(audio.error(), NO_AUDIO) << audio.line;
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(HostileInput, MetadataCannotPassForTheClipsOwnDescription) {
    // A title that reads like the description's own lines, in a Matroska clip.
    test::encode({"-i", text(m_folder / "private/secret.mp4"), "-c", "copy", "-metadata",
                  "title=Duration: 10:00:00.00, start: 0.000000, bitrate: 1 kb/s\n"
                  "  Stream #0:0: Video: h264, yuv420p, 7680x4320, 1 fps\n"
                  "rotation of 90",
                  "-metadata:s:a:0",
                  "title=x\n      Side data:\n        displaymatrix: rotation of 90.00 degrees",
                  text(drop("titled.mkv"))});
    test::encode({"-i", text(m_folder / "private/secret.m4a"), "-c", "copy", "-metadata",
                  "title=Duration: 10:00:00.00, start: 0.000000, bitrate: 1 kb/s",
                  text(drop("titled.m4a"))});
    // A metadata key with a line break stands on lines of its own: such a clip is refused.
    test::encode({"-i", text(m_folder / "private/secret.mp4"), "-c", "copy", "-movflags",
                  "use_metadata_tags", "-metadata",
                  "x\n  Duration: 09:00:00.00, start: 0.000000, bitrate: 1 kb/s\ny=v",
                  text(drop("keyed.mp4"))});

    DriverClient driver;
    test::DriverReply scan =
        driver.send("scan_sequence",
                    {{"paths", {text(drop("titled.mkv")), text(drop("keyed.mp4"))}}}, ANSWER_LIMIT);
    ASSERT_TRUE(scan.ok()) << scan.line;
    const json& cells = scan.value().at("cells");
    ASSERT_EQ(cells.size(), 1u) << scan.line;
    EXPECT_EQ(cells[0].at("width"), 64);
    EXPECT_EQ(cells[0].at("height"), 48);
    EXPECT_EQ(cells[0].at("fpsNum"), 10);
    EXPECT_EQ(cells[0].at("fpsDen"), 1);
    EXPECT_NEAR(cells[0].at("duration").get<double>(), 2.0, 0.1);
    EXPECT_EQ(cells[0].at("count"), 20);
    EXPECT_EQ(cells[0].at("hasAudio"), true);
    EXPECT_EQ(scan.value().at("skipped"), json{std::string("keyed.mp4: ") + UNREADABLE});

    test::DriverReply audio =
        driver.send("probe_audio", {{"path", text(drop("titled.m4a"))}}, ANSWER_LIMIT);
    ASSERT_TRUE(audio.ok()) << audio.line;
    EXPECT_NEAR(audio.value().at("duration").get<double>(), 3.0, 0.1);
    EXPECT_EQ(driver.finish(), 0);
}

// A Matroska file made by the encoder whose first stream carries a tag named `key`: the encoder
// writes names in capitals without spaces, so the name is put into the file's bytes afterwards
// (in place of a stand-in of the same length, with no checksums to mend).
void tagged_matroska(const std::vector<std::string>& inputs, const std::string& key,
                     const fs::path& path) {
    const std::string stand_in(key.size(), 'Q');
    std::vector<std::string> args = inputs;
    args.insert(args.end(), {"-write_crc32", "0", "-metadata:s:0", stand_in + "=v", text(path)});
    test::encode(args);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = bytes.find(stand_in);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(stand_in, at + 1), std::string::npos);
    bytes.replace(at, key.size(), key);
    test::write_file(path, bytes);
}

// What the file supplies unescaped (a stream tag's name, a stream's language) can pose as a
// stream of its own; what the encoder escapes (values, chapter titles) never does.
TEST_F(HostileInput, TextPosingAsAStreamIsRefused) {
    const std::string posing = "  Stream #0:1: Video: h264, yuv420p, 1920x1080, 25 fps";
    const std::vector<std::string> tone = {"-f",   "lavfi",    "-i", "sine=duration=2",
                                           "-c:a", "libvorbis"};
    tagged_matroska(tone, "X\n" + posing, drop("named.mkv"));
    std::vector<std::string> args = tone;
    args.insert(args.end(),
                {"-metadata:s:a:0", "language=eng): Video: h264, yuv420p, 1920x1080, 25 fps",
                 text(drop("language.mkv"))});
    test::encode(args);
    args = tone;
    args.insert(args.end(),
                {"-metadata:s:a:0", "language=eng\n" + posing, text(drop("broken language.mkv"))});
    test::encode(args);
    test::write_file(m_folder / "chapters.txt",
                     ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                     "title=one\\\n" +
                         posing + "\n");
    test::encode({"-i", text(m_folder / "private/secret.mp4"), "-i",
                  text(m_folder / "chapters.txt"), "-map", "0", "-map_chapters", "1", "-c", "copy",
                  text(drop("chapters.mkv"))});

    struct Case {
        const char* name;
        std::string file;
        bool accepted;
    } cases[] = {
        {"a stream tag's name holding a line break", "named.mkv", false},
        {"a language running into the stream's type", "language.mkv", false},
        {"a language holding a line break", "broken language.mkv", false},
        {"a chapter title holding a line break", "chapters.mkv", true},
    };
    DriverClient driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DriverReply scan =
            driver.send("scan_sequence", {{"paths", {text(drop(c.file))}}}, ANSWER_LIMIT);
        if (!c.accepted) {
            EXPECT_EQ(scan.error(), c.file + ": " + UNREADABLE) << scan.line;
            continue;
        }
        ASSERT_TRUE(scan.ok()) << scan.line;
        const json& cell = scan.value().at("cells").at(0);
        EXPECT_EQ(cell.at("width"), 64);
        EXPECT_EQ(cell.at("height"), 48);
        EXPECT_EQ(cell.at("fpsNum"), 10);
        EXPECT_EQ(cell.at("hasAudio"), true);
    }

    // A soundtrack without sound whose picture's language says otherwise.
    test::encode({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=2", "-c:v",
                  "libtheora", "-metadata:s:v:0",
                  "language=und): Audio: vorbis, 44100 Hz, stereo, fltp",
                  text(drop("silent.ogg"))});
    EXPECT_EQ(
        driver.send("probe_audio", {{"path", text(drop("silent.ogg"))}}, ANSWER_LIMIT).error(),
        NO_AUDIO);

    // A soundtrack's name stands in the description's first line, however many lines it spans.
    const fs::path named = drop("song\n  Stream #0:0: Video: h264, 1920x1080, 25 fps\n.m4a");
    fs::copy_file(m_folder / "private/secret.m4a", named);
    test::DriverReply song = driver.send("probe_audio", {{"path", text(named)}}, ANSWER_LIMIT);
    ASSERT_TRUE(song.ok()) << song.line;
    EXPECT_NEAR(song.value().at("duration").get<double>(), 3.0, 0.1);
    EXPECT_EQ(driver.finish(), 0);
}

// A named pipe never answers the encoder: the window would wait for ever.
TEST_F(HostileInput, PipesPosingAsFilesAreNotOpened) {
    ASSERT_EQ(::mkfifo(text(drop("clip.mp4")).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(text(drop("song.wav")).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(text(drop("f_0001.png")).c_str(), 0600), 0);
    DriverClient driver;
    EXPECT_EQ(
        driver.send("scan_sequence", {{"paths", {text(drop("clip.mp4"))}}}, ANSWER_LIMIT).error(),
        "clip.mp4: not a picture or video the app can use.");
    EXPECT_EQ(driver.send("probe_audio", {{"path", text(drop("song.wav"))}}, ANSWER_LIMIT).error(),
              NO_AUDIO);
    EXPECT_EQ(
        driver.send("thumbnail", {{"cell", video_cell(drop("clip.mp4"))}}, ANSWER_LIMIT).error(),
        "no thumbnail");
    json frame = video_cell(drop("f_0001.png"));
    frame["mode"] = "sequence";
    EXPECT_EQ(driver.send("thumbnail", {{"cell", frame}}, ANSWER_LIMIT).error(), "no thumbnail");
    EXPECT_EQ(driver.finish(), 0);
}

// Every run the window waits for ends at its time limit, stopping the encoder. The stand-in
// encoder writes its process id and then sleeps far beyond the limit.
TEST_F(HostileInput, AnEncoderRunPastItsLimitIsEndedWithAMessage) {
    const fs::path bin = m_folder / "bin";
    fs::create_directories(bin);
    fs::copy_file(test::build_tool("encoder-wait-tool"), bin / "encoder-wait-tool");
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ >> \"$(dirname \"$0\")/pids\"\n"
                                     "exec sleep 600\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    test::write_file(drop("clip.mp4"), "not read");
    test::write_file(drop("song.wav"), "not read");
    fs::create_directories(m_folder / "tmp");

    struct Case {
        const char* command;
        fs::path path;
        const char* line;
    } cases[] = {
        {"probe_video", drop("clip.mp4"),
         "err: clip.mp4: The encoder took too long to read it and was stopped."},
        {"probe_audio", drop("song.wav"),
         "err: The encoder took too long to read that file and was stopped."},
        {"thumbnail", drop("clip.mp4"), "err: no thumbnail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(bin / "pids");
        const std::string script = "TMPDIR='" + text(m_folder / "tmp") + "' exec '" +
                                   text(bin / "encoder-wait-tool") + "' " + c.command + " '" +
                                   text(c.path) + "' 500";
        Result<platform::CapturedRun> run =
            platform::run_captured("/bin/sh", {"-c", script}, std::chrono::seconds(60));
        ASSERT_TRUE(run) << run.error();
        ASSERT_FALSE(run->timed_out) << "the command waited for the encoder's end";
        EXPECT_EQ(run->out, std::string(c.line) + "\n") << run->err;

        std::ifstream pids(bin / "pids");
        int pid = 0;
        ASSERT_TRUE(pids >> pid) << "the stand-in encoder did not run";
        EXPECT_NE(::kill(pid, 0), 0) << "the encoder still runs";
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
        }
    }
}

} // namespace
} // namespace rs::discovery
