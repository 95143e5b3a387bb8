// Every kind of shot rendered by the real encoder through the command driver, with the output
// checked by ffprobe.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// Stage text reported for the final encoding pass; it ends every expected stage list below.
const char* const MAKING = "Making the video\u2026";

// gtest builds a new fixture for each TEST_F, so every test gets its own temporary folder and
// driver client.
class RenderKinds : public ::testing::Test {
protected:
    // Only joins the name onto the test's folder; nothing is created on disk.
    fs::path media(const std::string& name) const { return m_folder.path() / name; }

    // Returns the first stream whose codec_type matches, or a null json that callers test with
    // is_null. at throws if the probe has no "streams" array or a stream has no codec_type.
    static json stream_of(const json& probed, const std::string& type) {
        for (const json& stream : probed.at("streams")) {
            if (stream.at("codec_type") == type) {
                return stream;
            }
        }
        return nullptr;
    }
    // ffprobe gives the duration as a string; stod parses it, and both at and stod throw if it is
    // missing or not a number.
    static double seconds(const json& stream) {
        return std::stod(stream.at("duration").get<std::string>());
    }
    // nb_read_frames is a string counted by the probe itself; at throws if the probe did not
    // report it.
    static std::uint64_t frame_count(const json& stream) {
        return std::stoull(stream.at("nb_read_frames").get<std::string>());
    }

    // Progress rises and reaches the total; the stages are as given.
    static void expect_progress(const RenderEvents& events, std::uint64_t total) {
        // An ASSERT in a helper returns only from the helper, so the calling test carries on after
        // this failure.
        ASSERT_FALSE(events.frames.empty());
        EXPECT_EQ(events.total, total);
        // Equal neighbours pass: progress may repeat a value but never go back.
        for (std::size_t i = 1; i < events.frames.size(); ++i) {
            EXPECT_LE(events.frames[i - 1], events.frames[i]);
        }
        // The last report must equal the total, so a render that stops early fails even if every
        // step rose.
        EXPECT_EQ(events.frames.back(), total);
    }

    static void expect_done(const RenderEvents& events, const fs::path& output) {
        // On failure the payload is dumped, so an error text shows in the message.
        EXPECT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        EXPECT_EQ(events.final_payload, output.string());
        EXPECT_TRUE(fs::exists(output));
        // The partial file named by the output plus ".partial" must be gone once the output is in
        // place.
        EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    }

    static void expect_index_first(const fs::path& output) {
        const auto boxes = top_level_boxes(output);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        // Both boxes must be found before their positions are compared, since comparing against
        // end would prove nothing.
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        // Iterators into the same vector compare by position, so moov must come earlier in the
        // file than mdat.
        EXPECT_LT(moov, mdat);
    }

    TempFolder m_folder;
    DriverClient m_driver;
};

// Each channel may differ by up to 24, which absorbs the drift of lossy encoding and colour
// conversion; the message names the failing channel.
void expect_colour(const std::array<int, 3>& actual, const std::array<int, 3>& expected) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 24) << "channel " << i;
    }
}

TEST_F(RenderKinds, PngSequenceWithGapsHoldsThePreviousFrame) {
    const fs::path frames = media("frames");
    fs::create_directory(frames);
    // Frames 3, 4 and 7 are never written, so the sequence has gaps.
    const std::vector<std::pair<int, std::array<int, 3>>> present = {{1, {255, 0, 0}},
                                                                     {2, {0, 255, 0}},
                                                                     {5, {0, 0, 255}},
                                                                     {6, {255, 255, 255}},
                                                                     {8, {255, 255, 0}}};
    std::vector<PictureSpec> specs;
    for (const auto& [number, rgb] : present) {
        char colour[16];
        // Gives "0xRRGGBB", e.g. {255, 0, 0} becomes "0xFF0000"; 8 characters plus the terminator
        // fit the 16-byte buffer.
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
        char name[32];
        // Four digits, e.g. "shot_0001.png", matching the padding of 4 given to sequence_shot.
        std::snprintf(name, sizeof name, "shot_%04d.png", number);
        specs.push_back({frames / name, 64, 48, colour});
    }
    make_pictures(specs);
    const fs::path output = media("gaps.mp4");
    // The output is 64x48 at 24/1, the same size as the pictures.
    const RenderEvents events =
        render_to_end(m_driver, render_request({sequence_shot(frames, "shot_", 4, "png", 1, 8, 3)},
                                               24, 1, 64, 48, output));

    expect_done(events, output);
    EXPECT_EQ(events.stages, std::vector<std::string>{MAKING});
    // The total is 8, the span from 1 to 8, with the missing numbers counted.
    expect_progress(events, 8);

    const json probed = probe(output);
    const json video = stream_of(probed, "video");
    ASSERT_FALSE(video.is_null());
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(frame_count(video), 8u);
    // The sequence has no sound and the request asks for none, so no audio stream may appear.
    EXPECT_TRUE(stream_of(probed, "audio").is_null()) << "no sound was asked for";
    expect_index_first(output);

    // Frames 3 and 4 repeat frame 2 (green) and frame 7 repeats frame 6 (white).
    const std::vector<std::array<int, 3>> expected = {
        {255, 0, 0}, {0, 255, 0},     {0, 255, 0},     {0, 255, 0},
        {0, 0, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}};
    const auto colours = frame_colours(output);
    ASSERT_EQ(colours.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        expect_colour(colours[i], expected[i]);
    }
}

TEST_F(RenderKinds, GapsHoldThePreviousFrameAtEveryRate) {
    // Frames one output frame apart, some missing: at rates whose frames are closer together than
    // the picture readers' own 1/25 s, each frame must still keep its own place.
    const fs::path frames = media("rates");
    fs::create_directory(frames);
    std::vector<PictureSpec> specs;
    std::vector<std::array<int, 3>> colours;
    // For number 12, red is 240 and blue is 10; for number 1, red is 20 and blue is 230, so every
    // value stays within a byte.
    for (int number = 1; number <= 12; ++number) {
        // Red rises and blue falls from frame to frame; green tells odd from even.
        const std::array<int, 3> colour = {20 * number, number % 2 == 0 ? 200 : 0,
                                           250 - 20 * number};
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X%02X%02X", colour[0], colour[1], colour[2]);
        char name[32];
        std::snprintf(name, sizeof name, "r_%04d.png", number);
        specs.push_back({frames / name, 32, 24, hex});
        colours.push_back(colour);
    }
    make_pictures(specs);
    // The files are removed after they are made, so numbers 3, 7 and 8 leave gaps in an evenly
    // made series.
    for (int missing : {3, 7, 8}) {
        char name[32];
        std::snprintf(name, sizeof name, "r_%04d.png", missing);
        fs::remove(frames / name);
    }
    // Frame numbers that each output frame must show: 3 repeats 2, and 7 and 8 repeat 6.
    const std::vector<int> shown = {1, 2, 2, 4, 5, 6, 6, 6, 9, 10, 11, 12};
    // 30, 30000/1001, 50 and 60 frames a second all place frames closer together than 1/25 s.
    for (const auto& [num, den] : {std::pair{30U, 1U}, {30000U, 1001U}, {50U, 1U}, {60U, 1U}}) {
        SCOPED_TRACE(std::to_string(num) + "/" + std::to_string(den));
        // Each rate writes to the same path, so every render after the first replaces the previous
        // file.
        const fs::path output = media("rates.mp4");
        const RenderEvents events = render_to_end(
            m_driver, render_request({sequence_shot(frames, "r_", 4, "png", 1, 12, 3)}, num, den,
                                     32, 24, output));
        expect_done(events, output);
        const auto got = frame_colours(output);
        ASSERT_EQ(got.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            // shown holds 1-based frame numbers, so 1 is subtracted to index colours.
            expect_colour(got[i], colours[static_cast<std::size_t>(shown[i] - 1)]);
        }
    }
}

TEST_F(RenderKinds, JpegSequenceReplacesAnExistingFile) {
    const fs::path frames = media("jpegs");
    fs::create_directory(frames);
    // Five JPEGs numbered from 10 are made, take.10.jpg to take.14.jpg, matching first 10 and last
    // 14 in the shot below.
    make_sequence(frames, "take.%02d.jpg", 10, 5, 80, 60, "0x3366CC");
    const fs::path output = media("take.mp4");
    // A file already stands at the output path, so the render must replace it.
    std::ofstream(output) << "an older file";
    const RenderEvents events = render_to_end(
        m_driver, render_request({sequence_shot(frames, "take.", 2, "jpg", 10, 14, 0)}, 25, 1, 81,
                                 61, output));

    expect_done(events, output);
    expect_progress(events, 5);
    const json video = stream_of(probe(output), "video");
    EXPECT_EQ(frame_count(video), 5u);
    EXPECT_EQ(video.at("width"), 82);
    EXPECT_EQ(video.at("height"), 62);
    expect_index_first(output);
}

TEST_F(RenderKinds, SlideshowsOfMixedSizesAndHolds) {
    const std::vector<fs::path> first = {media("wide.png"), media("tall.jpg"), media("small.png")};
    const std::vector<fs::path> second = {media("b1.png"), media("b2.png")};
    // The pictures differ in size and shape: 200x50 is wider than the 4:3 frame, and 30x90 is
    // taller.
    make_pictures({{first[0], 200, 50, "0xFF0000"},
                   {first[1], 30, 90, "0x00FF00"},
                   {first[2], 8, 6, "0x0000FF"},
                   {second[0], 64, 48, "0xFFFFFF"},
                   {second[1], 64, 48, "0xFFFF00"}});

    const fs::path output = media("slides.mp4");
    // 3 pictures of 0.2 s and 2 of 0.5 s at 10 frames a second.
    const RenderEvents events = render_to_end(
        m_driver, render_request({slideshow_shot(first, 0.2), slideshow_shot(second, 0.5)}, 10, 1,
                                 64, 48, output));

    expect_done(events, output);
    // One "Preparing picture" stage is reported per picture, numbered across both shots out of 5,
    // before the final pass.
    EXPECT_EQ(events.stages, (std::vector<std::string>{
                                 "Preparing picture 1 of 5\u2026", "Preparing picture 2 of 5\u2026",
                                 "Preparing picture 3 of 5\u2026", "Preparing picture 4 of 5\u2026",
                                 "Preparing picture 5 of 5\u2026", MAKING}));
    // 3 × 0.2 s × 10 fps = 6 frames, plus 2 × 0.5 s × 10 fps = 10 frames, gives 16.
    expect_progress(events, 16);
    EXPECT_EQ(frame_count(stream_of(probe(output), "video")), 16u);

    const auto colours = frame_colours(output);
    ASSERT_EQ(colours.size(), 16u);
    // The last picture fills the frame; the first is letterboxed, so it is red but darker.
    expect_colour(colours[15], {255, 255, 0});
    // Frames 0–5 belong to the first shot (two per picture), 6–10 to b1 (white) and 11–15 to b2,
    // so frame 8 is white.
    expect_colour(colours[8], {255, 255, 255});
    // The 200x50 picture scaled to 64 wide is 16 rows high, a third of the frame, so its red is
    // well below 255 but above black.
    EXPECT_GT(colours[0][0], 40);
    EXPECT_LT(colours[0][0], 200);
    EXPECT_LT(colours[0][1], 30);
}

TEST_F(RenderKinds, ManyPicturesEachShowInTheirPlace) {
    // Many pictures of other sizes and formats (all 4:3, so each fills the frame): each frame
    // shows its own picture, also when a damaged one sits among them, which the render names.
    struct Case {
        const char* name;
        int damaged; // the number of the picture cut short, or 0
    } cases[] = {{"all usable", 0}, {"one damaged among them", 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = media(c.damaged == 0 ? "many" : "many-damaged");
        // Each case has its own folder, so the damaged run does not reuse the usable pictures.
        fs::create_directories(folder);
        const int count = 19;
        std::vector<fs::path> pictures;
        std::vector<PictureSpec> specs;
        std::vector<std::array<int, 3>> colours;
        std::vector<std::string> stages;
        for (int i = 1; i <= count; ++i) {
            // Red falls and blue rises from picture to picture; green tells odd from even.
            const std::array<int, 3> colour = {250 - 12 * i, i % 2 == 0 ? 200 : 0, 12 * i};
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%02X%02X%02X", colour[0], colour[1], colour[2]);
            // Every third picture is a JPEG, so both readers are used.
            pictures.push_back(folder / ("p" + std::to_string(i) + (i % 3 == 0 ? ".jpg" : ".png")));
            // The sizes grow by 16 and 12, so each stays 4:3: e.g. i = 1 gives 80x60.
            specs.push_back({pictures.back(), 64 + 16 * i, 48 + 12 * i, hex});
            colours.push_back(colour);
            stages.push_back("Preparing picture " + std::to_string(i) + " of " +
                             std::to_string(count) + "\u2026");
        }
        make_pictures(specs);
        // The expected stages end with the final pass even in the damaged case, since the damage
        // shows only then.
        stages.push_back(MAKING);
        if (c.damaged != 0) {
            // Its header is whole, so it is found only once the video has been made.
            const fs::path cut = pictures[static_cast<std::size_t>(c.damaged - 1)];
            // Halving the file keeps its header but cuts its picture data.
            fs::resize_file(cut, fs::file_size(cut) / 2);
        }

        const fs::path output = folder / "many.mp4";
        const RenderEvents events = render_to_end(
            m_driver, render_request({slideshow_shot(pictures, 0.1)}, 10, 1, 64, 48, output));
        // A damaged picture must end the render with an error whose text begins with the named
        // file; what follows the line break is not checked.
        if (c.damaged != 0) {
            EXPECT_EQ(events.stages, stages);
            EXPECT_EQ(events.final_event, "render-error");
            const std::string head = "Couldn't use the picture \"p17.png\":\n";
            EXPECT_EQ(events.final_payload.get<std::string>().substr(0, head.size()), head)
                << events.final_payload.dump();
            // The remaining checks need a finished video, so the damaged case stops here.
            continue;
        }
        EXPECT_EQ(events.stages, stages);
        expect_done(events, output);
        const auto shown = frame_colours(output);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            expect_colour(shown[static_cast<std::size_t>(i)], colours[static_cast<std::size_t>(i)]);
        }
    }
}

TEST_F(RenderKinds, ClipSoundMixedWithSilentShots) {
    const fs::path loud = media("loud.mp4");
    const fs::path quiet = media("quiet.mp4");
    make_clip(loud, 64, 48, "25", 1.0, true);
    make_clip(quiet, 64, 48, "25", 0.6, false);
    const fs::path frames = media("seq");
    fs::create_directory(frames);
    make_sequence(frames, "f%d.png", 1, 5, 64, 48, "0x808080");
    const fs::path output = media("mixed.mp4");
    const RenderEvents events =
        render_to_end(m_driver, render_request({clip_shot(loud, 25, 1, 1.0, true),
                                                sequence_shot(frames, "f", 1, "png", 1, 5, 0),
                                                clip_shot(quiet, 25, 1, 0.6, false)},
                                               25, 1, 64, 48, output));

    expect_done(events, output);
    // 1.0 s and 0.6 s at 25 fps give 25 and 15 frames, and the sequence gives 5, for 45 in all.
    expect_progress(events, 25 + 5 + 15);
    const json probed = probe(output);
    const json video = stream_of(probed, "video");
    const json audio = stream_of(probed, "audio");
    EXPECT_EQ(frame_count(video), 45u);
    ASSERT_FALSE(audio.is_null());
    EXPECT_EQ(audio.at("codec_name"), "aac");
    EXPECT_EQ(audio.at("sample_rate"), "48000");
    EXPECT_EQ(audio.at("channels"), 2);
    // 45 frames at 25 fps is 1.8 s, so the audio must span the whole video, including the shots
    // without sound.
    EXPECT_NEAR(seconds(audio), 1.8, 0.05);
    expect_index_first(output);
}

TEST_F(RenderKinds, ClipOfAnotherRateKeepsOrRetimesItsFrames) {
    const fs::path clip = media("pal.mp4");
    // A 2.0 s clip at 25 fps has 50 frames.
    make_clip(clip, 64, 48, "25", 2.0, false);
    struct Case {
        bool retime;
        std::uint64_t frames;
    };
    // Kept frames stay at 50, which at 30 fps lasts about 1.67 s; retiming keeps the 2.0 s and
    // gives 2.0 × 30 = 60 frames.
    for (const Case c : {Case{false, 50}, Case{true, 60}}) {
        SCOPED_TRACE(c.retime ? "retime" : "keep frames");
        const fs::path output = media(c.retime ? "retimed.mp4" : "kept.mp4");
        json request = render_request({clip_shot(clip, 25, 1, 2.0, false)}, 30, 1, 64, 48, output);
        // The retime flag is set on the request after it is built, since render_request takes no
        // such argument.
        request["retime"] = c.retime;
        const RenderEvents events = render_to_end(m_driver, request);
        expect_done(events, output);
        expect_progress(events, c.frames);
        const json video = stream_of(probe(output), "video");
        EXPECT_EQ(frame_count(video), c.frames);
        // Either way the stream is at the requested 30/1.
        EXPECT_EQ(video.at("r_frame_rate"), "30/1");
    }
}

TEST_F(RenderKinds, SoundtrackIsCutOrExtendedToTheVideo) {
    const fs::path frames = media("seq");
    fs::create_directory(frames);
    make_sequence(frames, "s%03d.jpg", 1, 24, 64, 48, "0x202020");
    // A 3.0 s tone must be cut and a 0.4 s tone extended, since 24 frames at 24 fps make a 1.0 s
    // video.
    for (double length : {3.0, 0.4}) {
        SCOPED_TRACE(length);
        // std::to_string on a double gives six decimals, e.g. "tone3.000000.wav", so each length
        // gets its own file.
        const fs::path tone = media("tone" + std::to_string(length) + ".wav");
        make_tone(tone, length);
        const fs::path output = media("with-tone.mp4");
        json request =
            render_request({sequence_shot(frames, "s", 3, "jpg", 1, 24, 0)}, 24, 1, 64, 48, output);
        request["audio"] = tone.string();
        const RenderEvents events = render_to_end(m_driver, request);
        expect_done(events, output);
        const json probed = probe(output);
        const json audio = stream_of(probed, "audio");
        ASSERT_FALSE(audio.is_null());
        EXPECT_EQ(audio.at("codec_name"), "aac");
        EXPECT_EQ(audio.at("sample_rate"), "48000");
        EXPECT_EQ(audio.at("channels"), 2);
        EXPECT_NEAR(seconds(audio), 1.0, 0.05);
        EXPECT_EQ(frame_count(stream_of(probed, "video")), 24u);
    }
}

TEST_F(RenderKinds, SphericalOutputIsTaggedHevcWithTheIndexLast) {
    const std::vector<fs::path> pictures = {media("pano.png")};
    make_picture(pictures[0], 160, 120, "0x4080C0");
    const fs::path output = media("pano_360.mp4");
    // A 160x120 (4:3) picture goes into a 128x64 (2:1) frame; 0.5 s at 10 fps is 5 frames.
    json request = render_request({slideshow_shot(pictures, 0.5)}, 10, 1, 128, 64, output);
    request["spherical"] = true;
    const RenderEvents events = render_to_end(m_driver, request);

    expect_done(events, output);
    expect_progress(events, 5);
    const json video = stream_of(probe(output), "video");
    EXPECT_EQ(video.at("codec_name"), "hevc");
    EXPECT_EQ(video.at("codec_tag_string"), "hvc1");
    EXPECT_EQ(frame_count(video), 5u);
    bool spherical = false;
    // value supplies an empty array when the stream has no side data, so the loop is skipped and
    // the check fails.
    for (const json& side : video.value("side_data_list", json::array())) {
        if (side.value("side_data_type", "") == "Spherical Mapping") {
            // If several Spherical Mapping entries exist, the last one decides.
            spherical = side.value("projection", "") == "equirectangular";
        }
    }
    EXPECT_TRUE(spherical) << video.dump();
    // Unlike the other outputs, this file keeps its index at the end.
    EXPECT_EQ(top_level_boxes(output).back(), "moov");
    // Two spherical tags are searched for in the raw file bytes, not only in what ffprobe reports.
    EXPECT_TRUE(contains_bytes(output, "sv3d"));
    EXPECT_TRUE(contains_bytes(output, "GSpherical"));
    // The picture is stretched to the whole frame: no black borders.
    expect_colour(frame_colours(output).front(), {0x40, 0x80, 0xC0});
}

} // namespace
} // namespace rs::test
