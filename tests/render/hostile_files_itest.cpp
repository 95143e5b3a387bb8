// Renders of hostile drops through the command driver and the real encoder: what stands at the
// partial file's place, inputs that are really manifests or pipes, odd output names and folders,
// and the render's temporary folder taken by someone else.

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// Every test that plants a link or a hard link to the precious file reads it back afterwards and
// compares it with this text, so any write that went through a link shows as a mismatch.
const char* const PRECIOUS = "# a person's own settings\n";

// Reads in binary mode so that each byte is compared as written; a file that can't be opened
// yields an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own TempFolder, and media resolves names inside it. The helpers build the
// shared inputs: a five-frame drop, a file outside the drop and a red one-second clip.
class HostileRender : public ::testing::Test {
protected:
    fs::path media(const std::string& name) const { return m_folder.path() / name; }

    // A dropped folder of five numbered frames, "drop/f_0001.png" to "f_0005.png".
    SequenceInfo dropped_frames() {
        // create_directories doesn't fail when the folder exists, and it recreates it after a test
        // removes the drop, so dropped_frames can be called once per case.
        fs::create_directories(media("drop"));
        make_sequence(media("drop"), "f_%04d.png", 1, 5, 32, 24, "0x2040C0");
        return sequence_shot(media("drop"), "f_", 4, "png", 1, 5, 0);
    }

    // A file outside the drop that must never change.
    fs::path precious_file() {
        const fs::path path = media("home/.bashrc");
        fs::create_directories(path.parent_path());
        std::ofstream(path) << PRECIOUS;
        return path;
    }

    // A clip elsewhere ("private/secret.mp4", red) that hostile files point at.
    fs::path secret_clip() {
        const fs::path path = media("private/secret.mp4");
        fs::create_directories(path.parent_path());
        // One second of red at 25 frames a second, 32 by 24, H.264 in yuv420p: a real playable
        // video that manifests and other protocol names can point at.
        run_encoder({"-f", "lavfi", "-i", "color=c=red:s=32x24:r=25:d=1", "-c:v", "libx264",
                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string()});
        return path;
    }

    // lstat doesn't follow links, so a link at the output's place fails S_ISREG even if it points
    // at a regular file. The first top-level box being ftyp shows the file starts like an MP4.
    static void expect_saved(const RenderEvents& events, const fs::path& output) {
        EXPECT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        EXPECT_EQ(events.final_payload, output.string());
        struct stat info {};
        ASSERT_EQ(::lstat(output.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the output is a link or no file";
        EXPECT_EQ(top_level_boxes(output).at(0), "ftyp");
    }

    TempFolder m_folder;
};

TEST_F(HostileRender, WhatStandsAtThePartialPathIsNeverWrittenThrough) {
    const SequenceInfo frames = dropped_frames();
    const fs::path precious = precious_file();
    fs::create_directories(media("elsewhere"));
    const fs::path output = media("drop/f.mp4");
    const fs::path partial = media("drop/f.mp4.partial");
    // Each case plants its item at the partial path before a render to the same output. The output
    // is removed at the end of each case, so the next render starts with nothing at that place.
    struct Case {
        const char* name;
        void (*plant)(const fs::path& partial, const fs::path& precious, const fs::path& folder);
    } cases[] = {
        {"link to a file outside",
         [](const fs::path& at, const fs::path& target, const fs::path&) {
             // The link is relative to the drop folder, so it reaches the precious file only when
             // resolved from there.
             fs::create_symlink(fs::relative(target, at.parent_path()), at);
         }},
        {"dangling link",
         [](const fs::path& at, const fs::path&, const fs::path& folder) {
             // The target doesn't exist yet, so a render that opened the partial path by following
             // links would create this file inside elsewhere, which is checked to stay empty.
             fs::create_symlink(folder / "made-through-a-link.mp4", at);
         }},
        {"file from before",
         [](const fs::path& at, const fs::path&, const fs::path&) {
             std::ofstream(at) << "an earlier render's leftover";
         }},
        {"hard link to a file outside", [](const fs::path& at, const fs::path& target,
                                           const fs::path&) { fs::create_hard_link(target, at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(partial, precious, media("elsewhere"));
        DriverClient driver;
        const RenderEvents events =
            render_to_end(driver, render_request({frames}, 25, 1, 32, 24, output));
        expect_saved(events, output);
        // Five decoded frames show that the output holds the dropped frames and not anything
        // planted at the partial path.
        EXPECT_EQ(probe(output).at("streams").at(0).at("nb_read_frames"), "5");
        // symlink_status doesn't follow links, so a dangling link left at the partial path still
        // counts as existing here.
        EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
        EXPECT_EQ(read_file(precious), PRECIOUS);
        EXPECT_TRUE(fs::is_empty(media("elsewhere")));
        EXPECT_EQ(driver.finish(), 0);
        fs::remove(output);
    }
}

TEST_F(HostileRender, PartialFileReplacedDuringTheRunIsNotSaved) {
    const fs::path precious = precious_file();
    const fs::path output = media("out/cut.mp4");
    const fs::path partial = media("out/cut.mp4.partial");
    fs::create_directories(output.parent_path());
    // A stand-in encoder that swaps the partial file for a link to the precious file before it
    // writes its output (its last argument), as another program racing the render could, and
    // then reports every frame written, as the encoder's last progress block does.
    const fs::path bin = media("bin");
    fs::create_directories(bin);
    fs::copy_file(BUILT_DRIVER, bin / "command-driver");
    // After the loop, last holds the script's last argument. The script prints frame=3 and
    // progress=end, so the run looks complete to the driver and the failure must come from the
    // save step.
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n"
                                  << "rm -f '" << partial.string() << "'\n"
                                  << "ln -s '" << precious.string() << "' '" << partial.string()
                                  << "'\n"
                                  << "for last; do :; done\n"
                                  << "echo video > \"$last\"\n"
                                  << "echo frame=3\necho progress=end\n";
    // owner_all gives the owner read, write and execute permission, so the script can run.
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);

    DriverClient driver({}, bin / "command-driver");
    const RenderEvents events =
        render_to_end(driver, render_request({sequence_shot(media("none"), "f", 1, "png", 1, 3, 0)},
                                             25, 1, 32, 24, output));
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload,
              "Couldn't save the file: \"cut.mp4.partial\" was replaced while the video was being "
              "made.");
    EXPECT_EQ(read_file(precious), PRECIOUS);
    // symlink_status also catches a link left at the output's place, not just a regular file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(output)));
    // The link is not the render's to remove.
    EXPECT_TRUE(fs::is_symlink(partial));
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(HostileRender, ManifestsPosingAsClipsAreRefused) {
    const fs::path secret = secret_clip();
    fs::create_directories(media("drop"));
    // The secret clip is copied into MPEG-TS so that the HLS playlist below has a segment to point
    // at outside the drop.
    run_encoder(
        {"-i", secret.string(), "-c", "copy", "-f", "mpegts", media("private/secret.ts").string()});
    // A DASH manifest saved under an .mp4 name, whose BaseURL reaches from the drop into the
    // private folder. Rendering it would turn the red secret clip into the output.
    std::ofstream(media("drop/evil.mp4"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
           "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" "
           "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\">\n"
           "  <Period>\n"
           "    <AdaptationSet mimeType=\"video/mp4\">\n"
           "      <Representation id=\"1\" bandwidth=\"100000\" width=\"32\" height=\"24\">\n"
           "        <BaseURL>../private/secret.mp4</BaseURL>\n"
           "      </Representation>\n"
           "    </AdaptationSet>\n"
           "  </Period>\n"
           "</MPD>\n";
    // An HLS playlist under an .mp4 name, whose single segment is the secret MPEG-TS copy.
    std::ofstream(media("drop/playlist.mp4")) << "#EXTM3U\n#EXT-X-VERSION:3\n"
                                                 "#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
                                                 "../private/secret.ts\n#EXT-X-ENDLIST\n";
    const fs::path output = media("drop/out.mp4");
    struct Case {
        const char* name;
        const char* clip;
        // Nothing where the encoder refuses the file by itself, in its own words.
        std::optional<std::string> error;
    } cases[] = {
        {"DASH manifest named evil.mp4", "drop/evil.mp4",
         "Couldn't read \"evil.mp4\": it isn't a picture, video or sound file the app can use."},
        // The encoder itself reads HLS only from playlists named as such.
        {"HLS playlist named playlist.mp4", "drop/playlist.mp4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverClient driver;
        const RenderEvents events =
            render_to_end(driver, render_request({clip_shot(media(c.clip), 25, 1, 1.0, false)}, 25,
                                                 1, 32, 24, output));
        EXPECT_EQ(events.final_event, "render-error") << "the manifest's clip was rendered";
        // When error is empty, any render-error passes, because the encoder's own wording is left
        // unchecked.
        if (c.error) {
            EXPECT_EQ(events.final_payload, *c.error);
        }
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(output.string() + ".partial"));
        EXPECT_EQ(driver.finish(), 0);
        // Clears any output a failing case made, so the next case's absence checks aren't fooled
        // by it.
        fs::remove(output);
    }
}

// Text in a file can pose as a stream so well that the scan takes it for one: a clip then lacks
// the picture or sound its shot claims, or a soundtrack its sound. The render names the file in
// the sentence the scan gives such files, never the encoder's raw words.
TEST_F(HostileRender, AnInputWithoutTheStreamItsShotClaimsIsNamed) {
    const fs::path secret = secret_clip();
    // The secret clip has a picture and no sound, so silent.mp4 and silent.m4a lack sound, and
    // tone.mkv holds only Vorbis sound.
    const fs::path tone = media("drop/tone.mkv");
    const fs::path silent = media("drop/silent.mp4");
    fs::create_directories(tone.parent_path());
    run_encoder({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libvorbis", tone.string()});
    fs::copy_file(secret, silent);
    fs::copy_file(secret, media("drop/silent.m4a"));
    // good is a valid clip shot; the cases pair it or its equal with a shot whose file lacks the
    // stream checked.
    const SequenceInfo good = clip_shot(secret, 25, 1, 1.0, false);
    struct Case {
        const char* name;
        std::vector<SequenceInfo> cells;
        std::optional<std::string> soundtrack;
        std::string message;
    } cases[] = {
        {"a clip without a picture",
         {good, clip_shot(tone, 25, 1, 1.0, true)},
         std::nullopt,
         "tone.mkv: Couldn't read that video. Is it a normal MP4 or MOV file?"},
        {"a clip without sound",
         {clip_shot(secret, 25, 1, 1.0, false), clip_shot(silent, 25, 1, 1.0, true)},
         std::nullopt,
         "silent.mp4: Couldn't read that video. Is it a normal MP4 or MOV file?"},
        {"a soundtrack without sound",
         {good},
         media("drop/silent.m4a").string(),
         "silent.m4a: That file doesn't contain any audio I can use. Try a WAV, MP3, M4A/AAC, "
         "AIFF, FLAC or OGG file."},
    };
    const fs::path output = media("drop/out.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverClient driver;
        json request = render_request(c.cells, 25, 1, 32, 24, output);
        // The soundtrack goes into the request's audio field as a plain path string.
        if (c.soundtrack) {
            request["audio"] = *c.soundtrack;
        }
        const RenderEvents events = render_to_end(driver, request);
        EXPECT_EQ(events.final_event, "render-error");
        EXPECT_EQ(events.final_payload, c.message);
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(driver.finish(), 0);
    }
}

TEST_F(HostileRender, EveryInputIsReadThroughTheFileProtocolOnly) {
    const fs::path secret = secret_clip();
    fs::create_directories(media("drop"));
    // first.mp4 is a real one-second clip, so the error can only come from the second input.
    make_clip(media("drop/first.mp4"), 32, 24, "25", 1.0, false);
    const fs::path output = media("drop/out.mp4");
    // The second input names another protocol; only the first input used to be limited. A
    // network address names a protocol the encoder does not even have.
    struct Case {
        // Both texts are taken as plain file paths, which is why each message quotes only the last
        // path part, secret.mp4 or clip.mp4.
        std::string input;
        const char* message;
    } cases[] = {
        {"concat:" + secret.string(), "Couldn't read \"secret.mp4\": it isn't a picture, video or "
                                      "sound file the app can use."},
        {"http://127.0.0.1:9/clip.mp4",
         "Couldn't read \"clip.mp4\": it isn't a picture, video or sound file the app can use."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        DriverClient driver;
        const RenderEvents events = render_to_end(
            driver, render_request({clip_shot(media("drop/first.mp4"), 25, 1, 1.0, false),
                                    clip_shot(c.input, 25, 1, 1.0, false)},
                                   25, 1, 32, 24, output));
        EXPECT_EQ(events.final_event, "render-error") << "the second input was read";
        EXPECT_EQ(events.final_payload, c.message);
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(driver.finish(), 0);
    }
}

TEST_F(HostileRender, PipesPosingAsInputsEndTheRenderAtOnce) {
    fs::create_directories(media("drop"));
    // Opening a named pipe for reading blocks until a writer appears, so a render that opened one
    // would wait instead of failing.
    ASSERT_EQ(::mkfifo(media("drop/clip.mp4").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(media("drop/song.wav").c_str(), 0600), 0);
    const SequenceInfo frames = dropped_frames();
    const fs::path output = media("drop/out.mp4");
    json with_clip = render_request({clip_shot(media("drop/clip.mp4"), 25, 1, 1.0, false)}, 25, 1,
                                    32, 24, output);
    json with_song = render_request({frames}, 25, 1, 32, 24, output);
    with_song["audio"] = media("drop/song.wav").string();
    // The pipe comes second in the slideshow, after a picture that reads fine.
    json with_picture =
        render_request({slideshow_shot({media("drop/f_0001.png"), media("drop/clip.mp4")}, 1.0)},
                       25, 1, 32, 24, output);
    struct Case {
        const char* name;
        json request;
        const char* error;
    } cases[] = {
        {"clip", with_clip, "Couldn't read \"clip.mp4\": it's not an ordinary file."},
        {"soundtrack", with_song, "Couldn't read \"song.wav\": it's not an ordinary file."},
        {"slideshow picture", with_picture,
         "Couldn't read \"clip.mp4\": it's not an ordinary file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverClient driver;
        driver.post("start_render", {{"opts", c.request}});
        std::vector<DriverEvent> seen;
        // Events are taken one at a time with a 30-second wait each, so a wait that runs out ends
        // the loop and the hang can be reported.
        while (seen.empty() || !rs::render::is_final_event(seen.back().name)) {
            std::optional<DriverEvent> event = driver.next_event(30s);
            if (!event) {
                break;
            }
            seen.push_back(*event);
        }
        if (seen.empty() || !rs::render::is_final_event(seen.back().name)) {
            ADD_FAILURE() << "the render hangs on the pipe";
            // Cancelling and waiting for the final event ends the stuck render before the next
            // case starts its own driver.
            driver.post("cancel_render");
            driver.events_until_final(30s);
            continue;
        }
        // split_events builds from the gathered list the same RenderEvents that render_to_end
        // returns.
        const RenderEvents events = split_events(seen);
        EXPECT_EQ(events.final_event, "render-error");
        EXPECT_EQ(events.final_payload, c.error);
        EXPECT_FALSE(fs::exists(output.string() + ".partial"));
        EXPECT_EQ(driver.finish(), 0);
    }
}

TEST_F(HostileRender, FramesThatAreNotFilesEndTheRenderAtOnce) {
    // The frame in the middle of five is replaced; a frame linked to a real picture is still fine.
    struct Case {
        const char* name;
        // make puts something that isn't a regular file at frame 3's path; a null error marks the
        // case that must render.
        void (*make)(const fs::path& frame);
        const char* error;
    } cases[] = {
        {"named pipe", [](const fs::path& frame) { ASSERT_EQ(::mkfifo(frame.c_str(), 0600), 0); },
         "Couldn't read \"f_0003.png\": it's not an ordinary file."},
        {"link to /dev/zero", [](const fs::path& frame) { fs::create_symlink("/dev/zero", frame); },
         "Couldn't read \"f_0003.png\": it's not an ordinary file."},
        {"link to /dev/urandom",
         [](const fs::path& frame) { fs::create_symlink("/dev/urandom", frame); },
         "Couldn't read \"f_0003.png\": it's not an ordinary file."},
        {"folder", [](const fs::path& frame) { fs::create_directory(frame); },
         "Couldn't read \"f_0003.png\": it's not an ordinary file."},
        {"link to a frame",
         [](const fs::path& frame) {
             // This link resolves to frame 2, a regular file, so the render is expected to save
             // five frames.
             fs::create_symlink(frame.parent_path() / "f_0002.png", frame);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SequenceInfo frames = dropped_frames();
        const fs::path frame = media("drop/f_0003.png");
        // Frame 3 is removed first, because mkfifo, create_symlink and create_directory each fail
        // if something already stands at the path.
        fs::remove(frame);
        c.make(frame);
        const fs::path output = media("out.mp4");
        DriverClient driver;
        driver.post("start_render", {{"opts", render_request({frames}, 25, 1, 32, 24, output)}});
        // A render held by the frame throws when the time is up.
        const RenderEvents events = split_events(driver.events_until_final(120s));
        if (c.error == nullptr) {
            expect_saved(events, output);
        } else {
            EXPECT_EQ(events.final_event, "render-error");
            EXPECT_EQ(events.final_payload, c.error);
            EXPECT_FALSE(fs::exists(output));
            EXPECT_FALSE(fs::exists(output.string() + ".partial"));
        }
        EXPECT_EQ(driver.finish(), 0);
        // Removing the whole drop lets dropped_frames rebuild five ordinary frames for the next
        // case.
        fs::remove_all(media("drop"));
        fs::remove(output);
    }
}

TEST_F(HostileRender, OutputNamesThatLookLikeOptionsOrAreLong) {
    const SequenceInfo frames = dropped_frames();
    struct Case {
        const char* name;
        std::string output;
        fs::path saved;
    } cases[] = {
        {"relative name starting with a hyphen", "-y.mp4", media("drop/-y.mp4")},
        {"relative name that is an option", "-version", media("drop/-version")},
        {"250-byte name", media("drop/" + std::string(250, 'n') + ".mp4").string(),
         media("drop/" + std::string(250, 'n') + ".mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Relative outputs are read from the driver's own folder.
        DriverClient driver({}, BUILT_DRIVER, media("drop"));
        json request = render_request({frames}, 25, 1, 32, 24, c.saved);
        request["output"] = c.output;
        const json answer = driver.send("start_render", {{"opts", request}}).json;
        // start_render first answers ok with null, accepting the request before any event arrives.
        ASSERT_EQ(answer, (json{{"cmd", "start_render"}, {"ok", nullptr}}));
        const RenderEvents events = split_events(driver.events_until_final());
        EXPECT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        // The render-done payload repeats the output name as the request gave it, relative names
        // included.
        EXPECT_EQ(events.final_payload, c.output);
        ASSERT_TRUE(fs::is_regular_file(c.saved));
        EXPECT_EQ(probe(c.saved).at("streams").at(0).at("nb_read_frames"), "5");
        EXPECT_EQ(driver.finish(), 0);
        // Any leftover partial file in the drop, whatever name it took, fails the case and is
        // named in the message.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(media("drop"))) {
            if (entry.path().extension() == ".partial") {
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_TRUE(left.empty()) << left.front();
        fs::remove(c.saved);
    }
}

TEST_F(HostileRender, UnwritableOutputIsReportedBeforeAnyPreparation) {
    std::vector<fs::path> pictures;
    std::vector<PictureSpec> specs;
    for (int i = 1; i <= 3; ++i) {
        pictures.push_back(media("p" + std::to_string(i) + ".png"));
        specs.push_back({pictures.back(), 32, 24, "0x10A050"});
    }
    make_pictures(specs);
    // a-file is a regular file, so a-file/clip.mp4 asks for a folder that is a file, which gives
    // os error 20.
    std::ofstream(media("a-file")) << "x";
    // A folder where the partial file would go makes the render take another name; only when
    // folders stand at every name it tries is the folder reported.
    fs::create_directories(media("taken/clip.mp4.partial"));
    // Together with clip.mp4.partial, folders stand at 20 candidate names; the expected error is
    // reported only once all of them are taken.
    for (int number = 2; number <= 20; ++number) {
        fs::create_directory(media("taken/clip.mp4." + std::to_string(number) + ".partial"));
    }
    struct Case {
        const char* name;
        fs::path output;
        std::string error;
    } cases[] = {
        {"folder that is a file", media("a-file/clip.mp4"),
         "Can't write the video into the folder \"" + media("a-file").string() +
             "\": Not a directory (os error 20)"},
        {"missing folder", media("gone/clip.mp4"),
         "Can't write the video into the folder \"" + media("gone").string() +
             "\": No such file or directory (os error 2)"},
        {"folders at every partial name", media("taken/clip.mp4"),
         "Can't write the video into the folder \"" + media("taken").string() +
             "\": Is a directory (os error 21)"},
        {"name longer than the file system takes", media(std::string(256, 'n') + ".mp4"),
         "Can't write the video into the folder \"" + m_folder.path().string() +
             "\": File name too long (os error 36)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverClient driver;
        const RenderEvents events = render_to_end(
            driver, render_request({slideshow_shot(pictures, 1.0)}, 25, 1, 32, 24, c.output));
        // No stage events before the error shows that the output folder is checked before any of
        // the three pictures is prepared.
        EXPECT_TRUE(events.stages.empty()) << "a picture was prepared first";
        EXPECT_EQ(events.final_event, "render-error");
        EXPECT_EQ(events.final_payload, c.error);
        EXPECT_EQ(driver.finish(), 0);
    }
    // The render leaves the folders planted at the partial names in place.
    EXPECT_TRUE(fs::is_directory(media("taken/clip.mp4.partial")));
}

TEST_F(HostileRender, TemporaryFolderTakenBySomeoneElse) {
    const SequenceInfo frames = dropped_frames();
    const fs::path precious = precious_file();
    const fs::path tmp = media("tmp");
    fs::create_directories(tmp / "elsewhere");
    const fs::path output = media("drop/f.mp4");

    {
        // A link planted where the driver's render folder goes, into a folder that holds a
        // link in the place of the graph file.
        DriverClient driver({{"TMPDIR", tmp.string()}});
        // The render folder's name comes from the driver's process id under TMPDIR, for example
        // rlsmith-1234-render, so the link can be planted before the render starts.
        const fs::path place = tmp / ("rlsmith-" + std::to_string(driver.pid()) + "-render");
        fs::create_directory_symlink(tmp / "elsewhere", place);
        // graph.txt inside the linked folder points at the precious file, so a render that wrote
        // its graph through both links would overwrite it.
        fs::create_symlink(precious, tmp / "elsewhere" / "graph.txt");
        const RenderEvents events =
            render_to_end(driver, render_request({frames}, 25, 1, 32, 24, output));
        expect_saved(events, output);
        EXPECT_EQ(read_file(precious), PRECIOUS);
        EXPECT_TRUE(fs::is_symlink(tmp / "elsewhere" / "graph.txt"));
        // The planted link at the render folder's place is gone afterwards, while the graph.txt
        // link inside elsewhere remains.
        EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
        EXPECT_EQ(driver.finish(), 0);
        fs::remove(output);
    }
    // Skipping here ends only the second part; the first block's checks have already run.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to make";
    }
    {
        // Another user's folder with something in it cannot be removed: the start is refused.
        DriverClient driver({{"TMPDIR", tmp.string()}});
        const fs::path place = tmp / ("rlsmith-" + std::to_string(driver.pid()) + "-render");
        fs::create_directory(place);
        std::ofstream(place / "theirs") << "theirs";
        // chown needs root; it hands the folder, with a file inside, to another user id, so the
        // render can't take the folder over or remove it.
        ASSERT_EQ(::chown(place.c_str(), 65534, 65534), 0);
        // Here start_render itself answers with err, rather than the render failing later with a
        // render-error event.
        EXPECT_EQ(
            driver.send("start_render", {{"opts", render_request({frames}, 25, 1, 32, 24, output)}})
                .json,
            (json{{"cmd", "start_render"},
                  {"err", "Couldn't create a temporary folder: \"" + place.string() +
                              "\" isn't this user's own folder and can't be removed: "
                              "Directory not empty (os error 39)"}}));
        EXPECT_TRUE(fs::exists(place / "theirs"));
        EXPECT_EQ(driver.finish(), 0);
    }
}

} // namespace
} // namespace rs::test
