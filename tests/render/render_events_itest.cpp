// How a render ends: cancels at every stage, failures of the encoder, the files and the start,
// each with its exact final event.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "common/driver_client.h"
#include "common/picture_bytes.h"
#include "common/temp_folder.h"
#include "platform/system.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

class RenderEnds : public ::testing::Test {
protected:
    fs::path media(const std::string& name) const { return m_folder.path() / name; }

    // A copy of the driver in a folder of its own, beside `encoder_script` as its encoder (or
    // beside no encoder at all).
    fs::path driver_beside(const std::string& encoder_script) {
        const fs::path bin = media("bin");
        fs::create_directories(bin);
        fs::copy_file(BUILT_DRIVER, bin / "command-driver", fs::copy_options::overwrite_existing);
        if (!encoder_script.empty()) {
            std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << encoder_script;
            fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        }
        return bin / "command-driver";
    }

    std::vector<fs::path> pictures(int count) {
        std::vector<fs::path> made;
        std::vector<PictureSpec> specs;
        for (int i = 1; i <= count; ++i) {
            made.push_back(media("p" + std::to_string(i) + ".png"));
            specs.push_back({made.back(), 32, 24, "0x10A050"});
        }
        make_pictures(specs);
        return made;
    }

    SequenceInfo sequence(int frames) {
        const fs::path dir = media("seq");
        fs::create_directories(dir);
        make_sequence(dir, "f%d.png", 1, frames, 32, 24, "0xA05010");
        return sequence_shot(dir, "f", 1, "png", 1, frames, 0);
    }

    // A sequence shot whose frames need not exist: for stand-in encoders that read nothing.
    SequenceInfo phantom_sequence() {
        return sequence_shot(media("none"), "f", 1, "png", 1, 10, 0);
    }

    TempFolder m_folder;
};

// The stand-in's own lines: it leaves the partial file (its last argument) behind like the
// encoder does, and then behaves as told.
const char* const WRITES_PARTIAL =
    "for last; do :; done\n[ -n \"$last\" ] && echo data > \"$last\"\n";

TEST_F(RenderEnds, CancelDuringASlideshowsRunEndsIt) {
    // The slideshow's pictures are checked, each with its stage, and then read by the final run,
    // which never finishes by itself; only the cancel ends it.
    DriverClient driver({}, driver_beside(std::string(WRITES_PARTIAL) + "exec sleep 60\n"));
    const fs::path output = media("never.mp4");
    ASSERT_EQ(driver
                  .send("start_render", {{"opts", render_request({slideshow_shot(pictures(3), 1.0)},
                                                                 25, 1, 32, 24, output)}})
                  .json,
              (json{{"cmd", "start_render"}, {"ok", nullptr}}));
    std::vector<DriverEvent> seen;
    while (seen.empty() || seen.back().json.at("payload") != "Making the video\u2026") {
        auto event = driver.next_event(20s);
        ASSERT_TRUE(event);
        seen.push_back(*event);
    }
    // Cancel once the run is under way, so it is that run that the cancel ends.
    while (children_of(driver.pid()).empty()) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(driver.send("cancel_render").json, (json{{"cmd", "cancel_render"}, {"ok", nullptr}}));
    for (const DriverEvent& event : driver.events_until_final(20s)) {
        seen.push_back(event);
    }

    const RenderEvents events = split_events(seen);
    EXPECT_EQ(events.stages, (std::vector<std::string>{
                                 "Preparing picture 1 of 3\u2026", "Preparing picture 2 of 3\u2026",
                                 "Preparing picture 3 of 3\u2026", "Making the video\u2026"}));
    EXPECT_EQ(events.final_event, "render-cancelled");
    EXPECT_EQ(events.final_payload, nullptr);
    EXPECT_FALSE(fs::exists(driver_render_folder(driver.pid())));
    EXPECT_TRUE(children_of(driver.pid()).empty());
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(RenderEnds, CancelDuringTheFinalRunDeletesThePartialFile) {
    // Progress, then a hang: only a cancel ends it.
    DriverClient driver({}, driver_beside(std::string(WRITES_PARTIAL) +
                                          "echo frame=1\necho frame=2\nexec sleep 60\n"));
    const fs::path output = media("cut.mp4");
    ASSERT_EQ(driver
                  .send("start_render",
                        {{"opts", render_request({phantom_sequence()}, 25, 1, 32, 24, output)}})
                  .json,
              (json{{"cmd", "start_render"}, {"ok", nullptr}}));
    std::vector<DriverEvent> seen;
    while (seen.size() < 3) {
        auto event = driver.next_event(20s);
        ASSERT_TRUE(event);
        seen.push_back(*event);
    }
    EXPECT_EQ(seen[0].json,
              (json{{"event", "render-stage"}, {"payload", "Making the video\u2026"}}));
    EXPECT_EQ(seen[1].json,
              (json{{"event", "render-progress"}, {"payload", {{"frame", 1}, {"total", 10}}}}));
    EXPECT_EQ(seen[2].json,
              (json{{"event", "render-progress"}, {"payload", {{"frame", 2}, {"total", 10}}}}));
    EXPECT_TRUE(fs::exists(output.string() + ".partial"));

    // Twice in a row: still one end.
    driver.post("cancel_render");
    driver.post("cancel_render");
    const RenderEvents events = split_events(driver.events_until_final(20s));
    EXPECT_EQ(events.final_event, "render-cancelled");
    EXPECT_EQ(events.final_payload, nullptr);
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(driver_render_folder(driver.pid())));
    EXPECT_TRUE(children_of(driver.pid()).empty());
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(RenderEnds, CancelRightAfterTheStartOfAFinalRun) {
    // No picture runs: the cancel lands before the final run is registered or while it runs;
    // either way the encoder is stopped and the partial file removed.
    DriverClient driver({}, driver_beside(std::string(WRITES_PARTIAL) + "exec sleep 60\n"));
    const fs::path output = media("early.mp4");
    const json request = render_request({phantom_sequence()}, 25, 1, 32, 24, output);
    driver.post("start_render", {{"opts", request}});
    driver.post("cancel_render");
    const RenderEvents events = split_events(driver.events_until_final(20s));
    EXPECT_EQ(events.final_event, "render-cancelled");
    EXPECT_EQ(events.final_payload, nullptr);
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    EXPECT_TRUE(children_of(driver.pid()).empty());
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(RenderEnds, BusyRefusalKeepsThePendingCancel) {
    DriverClient driver(
        {}, driver_beside(std::string(WRITES_PARTIAL) + "echo frame=1\nexec sleep 60\n"));
    const json request = render_request({phantom_sequence()}, 25, 1, 32, 24, media("busy.mp4"));
    ASSERT_EQ(driver.send("start_render", {{"opts", request}}).json,
              (json{{"cmd", "start_render"}, {"ok", nullptr}}));
    // Wait until the final run is under way.
    for (;;) {
        auto event = driver.next_event(20s);
        ASSERT_TRUE(event);
        if (event->json.at("event") == "render-progress") {
            break;
        }
    }
    driver.post("cancel_render");
    // Refused as busy, and it must not forget the cancel: the render still ends cancelled,
    // not as an encoder failure.
    const json refused = driver.send("start_render", {{"opts", request}}).json;
    const RenderEvents events = split_events(driver.events_until_final(20s));
    EXPECT_EQ(events.final_event, "render-cancelled");
    EXPECT_EQ(events.final_payload, nullptr);
    if (refused.contains("err")) {
        EXPECT_EQ(refused,
                  (json{{"cmd", "start_render"}, {"err", "A render is already running."}}));
    }
    driver.post("cancel_render");
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(RenderEnds, NextRenderIsNotCancelledByALateRequest) {
    // A cancel sent when nothing runs changes nothing; the next render completes.
    DriverClient driver;
    EXPECT_EQ(driver.send("cancel_render").json, (json{{"cmd", "cancel_render"}, {"ok", nullptr}}));
    const fs::path output = media("fine.mp4");
    const RenderEvents events =
        render_to_end(driver, render_request({sequence(3)}, 25, 1, 32, 24, output));
    EXPECT_EQ(events.final_event, "render-done");
}

TEST_F(RenderEnds, UnreadablePictureNamesThePicture) {
    DriverClient driver;
    std::vector<fs::path> shots = pictures(1);
    shots.push_back(media("broken.png"));
    std::ofstream(shots.back()) << "this is no picture";
    const fs::path output = media("broken.mp4");
    const RenderEvents events =
        render_to_end(driver, render_request({slideshow_shot(shots, 1.0)}, 25, 1, 32, 24, output));

    EXPECT_EQ(events.stages, (std::vector<std::string>{"Preparing picture 1 of 2\u2026",
                                                       "Preparing picture 2 of 2\u2026",
                                                       "Making the video\u2026"}));
    EXPECT_EQ(events.final_event, "render-error");
    const std::string text = events.final_payload;
    const std::string head = "Couldn't use the picture \"broken.png\":\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    const std::string tail = text.substr(head.size());
    EXPECT_FALSE(tail.empty());
    EXPECT_LE(tail.size(), 500u);
    EXPECT_NE(tail.back(), '\n');
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

TEST_F(RenderEnds, EncoderErrorCarriesTheEndOfItsErrorOutput) {
    DriverClient driver;
    const fs::path output = media("no-clip.mp4");
    const RenderEvents events =
        render_to_end(driver, render_request({clip_shot(media("missing.mp4"), 25, 1, 1.0, false)},
                                             25, 1, 32, 24, output));
    EXPECT_EQ(events.stages, std::vector<std::string>{"Making the video\u2026"});
    EXPECT_EQ(events.final_event, "render-error");
    // The encoder's own last lines, trimmed.
    const std::string text = events.final_payload;
    EXPECT_NE(text.find("Error opening input file " + media("missing.mp4").string() + "."),
              std::string::npos)
        << text;
    const std::string last = "Error opening input files: No such file or directory";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last);
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    EXPECT_FALSE(fs::exists(output));
}

// A TIFF of 64-bit floating-point samples, which the encoder's TIFF reader does not take, and
// without its height, which the encoder does not need to know that: the app cannot read its
// header either, so the picture is left to the encoder, whose failure the render reports.
void write_float_tiff(const fs::path& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 32);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 24);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 64);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 24);
    std::vector<double> row(32 * 3, 0.5);
    for (std::uint32_t y = 0; y < 24; ++y) {
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(path, std::ios::binary) << without_first_directory_entry(bytes, 257);
}

TEST_F(RenderEnds, EncoderFailingOnEveryFrameNamesTheFirst) {
    const fs::path dir = media("float");
    fs::create_directories(dir);
    for (const char* name : {"f_0001.tif", "f_0002.tif", "f_0003.tif"}) {
        write_float_tiff(dir / name);
    }
    DriverClient driver;
    const fs::path output = media("float.mp4");
    const RenderEvents events =
        render_to_end(driver, render_request({sequence_shot(dir, "f_", 4, "tif", 1, 3, 0)}, 25, 1,
                                             32, 24, output));
    EXPECT_EQ(events.final_event, "render-error");
    // The encoder fails on every frame in its own words; the render names the first frame, which
    // the app cannot read whole either.
    EXPECT_EQ(events.final_payload,
              "Couldn't use the frame \"f_0001.tif\": it is damaged or not a picture.");
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

// The text with every "0x" and hex digits after it written "0x…": addresses change per run.
std::string without_addresses(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text.compare(i, 2, "0x") == 0) {
            out += "x\u2026";
            i += 2;
            while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            --i;
        }
    }
    return out;
}

TEST_F(RenderEnds, EncoderErrorKeepsItsReasonWhole) {
    // A WAV file of a sound format no decoder knows: the encoder describes it (so the page takes
    // it as a soundtrack) and fails once it must decode it. No frame is at fault.
    const fs::path sound = media("odd.wav");
    run_encoder({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_s16le", sound.string()});
    std::ifstream in(sound, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t format = bytes.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    bytes[format + 8] = '\x99';
    bytes[format + 9] = '\x99';
    std::ofstream(sound, std::ios::binary) << bytes;

    DriverClient driver;
    const fs::path output = media("odd.mp4");
    nlohmann::json request = render_request({sequence(5)}, 25, 1, 32, 24, output);
    request["audio"] = sound.string();
    const RenderEvents events = render_to_end(driver, request);
    EXPECT_EQ(events.final_event, "render-error");
    // The encoder's reason in its whole lines, never a cut fragment of them.
    EXPECT_EQ(without_addresses(std::string(events.final_payload)),
              "[aist#1:0/none @ 0x\u2026] Decoding requested, but no decoder found for: none\n"
              "[fc#0 @ 0x\u2026] Error binding an input stream to complex filtergraph input "
              "atrim:default.\n"
              "Error binding filtergraph inputs/outputs: Invalid argument");
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

TEST_F(RenderEnds, LongErrorOutputIsCutTo700Characters) {
    // 900 characters and white space after them; the encoder exits with a failure.
    DriverClient driver({},
                        driver_beside(std::string(WRITES_PARTIAL) +
                                      "i=0; while [ $i -lt 90 ]; do printf 'error%04d ' $i >&2; "
                                      "i=$((i+1)); done; printf '\\n  \\n' >&2; exit 1\n"));
    const fs::path output = media("long.mp4");
    const RenderEvents events =
        render_to_end(driver, render_request({phantom_sequence()}, 25, 1, 32, 24, output));
    std::string all;
    for (int i = 0; i < 90; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "error%04d ", i);
        all += word;
    }
    EXPECT_EQ(events.final_event, "render-error");
    // The last 700 characters before the trailing white space, which is trimmed away.
    const std::string expected = (all + "\n  \n").substr(all.size() + 4 - 700);
    EXPECT_EQ(events.final_payload, expected.substr(0, expected.find_last_not_of(" \n") + 1));
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

TEST_F(RenderEnds, FailedSaveRemovesThePartialFile) {
    DriverClient driver;
    // The output path names a folder: the rename cannot replace it.
    const fs::path output = media("taken.mp4");
    fs::create_directory(output);
    const RenderEvents events =
        render_to_end(driver, render_request({sequence(2)}, 25, 1, 32, 24, output));
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload, "Couldn't save the file: Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    EXPECT_TRUE(fs::is_directory(output));
}

TEST_F(RenderEnds, OutputFolderThatCannotBeWritten) {
    // A file stands where the output's folder should be, so even root cannot write there.
    std::ofstream(media("not-a-folder")) << "x";
    const fs::path output = media("not-a-folder") / "clip.mp4";
    DriverClient driver;
    const RenderEvents events =
        render_to_end(driver, render_request({sequence(2)}, 25, 1, 32, 24, output));
    EXPECT_TRUE(events.stages.empty());
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload, "Can't write the video into the folder \"" +
                                        media("not-a-folder").string() +
                                        "\": Not a directory (os error 20)");
}

TEST_F(RenderEnds, OverWideFrameNumbersEndTheRenderCleanly) {
    DriverClient driver;
    SequenceInfo shot = sequence(2);
    shot.pad = 1000000000000ull;
    shot.missing = 1;
    const RenderEvents events =
        render_to_end(driver, render_request({shot}, 25, 1, 32, 24, media("wide.mp4")));
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload, "A shot's frame numbers are more than 18 digits wide.");
    EXPECT_TRUE(events.stages.empty());
}

TEST_F(RenderEnds, MissingEncoderRefusesTheStart) {
    const fs::path program = driver_beside("");
    DriverClient driver({}, program);
    const json request = render_request({phantom_sequence()}, 25, 1, 32, 24, media("x.mp4"));
    EXPECT_EQ(driver.send("start_render", {{"opts", request}}).json,
              (json{{"cmd", "start_render"},
                    {"err", "The bundled video encoder is missing (" +
                                (program.parent_path() / "ffmpeg").string() + ")."}}));
    // The fresh, empty folder stays until the next start.
    EXPECT_TRUE(fs::is_directory(driver_render_folder(driver.pid())));
    EXPECT_TRUE(fs::is_empty(driver_render_folder(driver.pid())));
    EXPECT_FALSE(driver.next_event(200ms).has_value());
    EXPECT_EQ(driver.finish(), 0);
    fs::remove_all(driver_render_folder(driver.pid()));
}

TEST_F(RenderEnds, TemporaryFolderThatCannotBeCreated) {
    std::ofstream(media("blocker")) << "x";
    DriverClient driver({{"TMPDIR", (media("blocker") / "tmp").string()}});
    const json request = render_request({phantom_sequence()}, 25, 1, 32, 24, media("x.mp4"));
    EXPECT_EQ(driver.send("start_render", {{"opts", request}}).json,
              (json{{"cmd", "start_render"},
                    {"err", "Couldn't create a temporary folder: Not a directory (os error 20)"}}));
    EXPECT_EQ(driver.finish(), 0);
}

} // namespace
} // namespace rs::test
