/*
 * These integration tests render real media. They build encoder arguments from RenderOptions with
 * build_encoder_args, run the provisioned encoder, and check the output through the probe
 * program's JSON. generate makes source files from lavfi test sources, and sequence and clip fill
 * in SequenceInfo shots. The EncoderPlan fixture skips everything when either program is missing,
 * renders into its temporary folder, and compares what the probe reports with the frame total
 * predicted by cell_frame_count.
 */
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/temp_folder.h"
#include "platform/process.h"
#include "render/concat_list.h"
#include "render/encoder_args.h"
#include "render/support/media.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;
using nlohmann::json;

namespace rs::render {
namespace {

// Both paths are found once, at static initialisation, and SetUp checks that they exist before
// each test.
const fs::path ENCODER = test::built_encoder();
const fs::path PROBE = test::built_probe();

using test::run_program;

// Runs the encoder on a generated source; `inputs` are the lavfi sources.
void generate(const std::vector<std::string>& inputs, const std::vector<std::string>& output) {
    // "-y" overwrites an existing output, and the error log level keeps the captured error text
    // short.
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
    for (const auto& input : inputs) {
        args.insert(args.end(), {"-f", "lavfi", "-i", input});
    }
    args.insert(args.end(), output.begin(), output.end());
    platform::CapturedRun made = run_program(ENCODER, args);
    // An ASSERT inside a void helper returns only from generate, so the calling test goes on after
    // a failure here.
    ASSERT_TRUE(made.status.success()) << made.err;
}

SequenceInfo sequence(const fs::path& dir, std::string prefix, std::uint64_t pad, std::string ext,
                      std::uint64_t start, std::uint64_t end) {
    SequenceInfo shot;
    shot.dir = dir.string();
    shot.prefix = std::move(prefix);
    shot.pad = pad;
    shot.ext = std::move(ext);
    shot.start = start;
    shot.end = end;
    // The bounds are inclusive, so frames 3 to 7 give a count of 5.
    shot.count = end - start + 1;
    return shot;
}

// fps_den is fixed at 1, so fps_num alone is the clip's rate.
SequenceInfo clip(const fs::path& file, std::uint32_t fps_num, double duration, bool has_audio) {
    SequenceInfo shot;
    shot.mode = ShotKind::Video;
    shot.dir = file.parent_path().string();
    shot.files = {file.string()};
    shot.fps_num = fps_num;
    shot.fps_den = 1;
    shot.duration = duration;
    shot.has_audio = has_audio;
    return shot;
}

class EncoderPlan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(ENCODER) || !fs::exists(PROBE)) {
            GTEST_SKIP() << "run scripts/provision-encoder.sh on the build folder first";
        }
    }

    // Renders through the generated arguments and returns ffprobe's description.
    json render(const RenderOptions& options, const PreparedInputs& prepared = {}) {
        // The output ends in ".partial", and the probe reads that same path.
        const fs::path graph = m_folder.path() / "graph.txt";
        m_output = m_folder.path() / "out.mp4.partial";
        EncoderRun plan = build_encoder_args(options, prepared, graph, m_output);
        // The graph text is written to the path given to build_encoder_args before the encoder
        // starts.
        std::ofstream(graph, std::ios::binary) << plan.graph;
        platform::CapturedRun encoded = run_program(ENCODER, plan.args);
        EXPECT_TRUE(encoded.status.success()) << encoded.err << "\n" << plan.graph;
        // A "progress=end" line on standard output shows that progress reporting ran to
        // completion.
        EXPECT_NE(encoded.out.find("progress=end"), std::string::npos);
        // "-count_frames" decodes every frame, so nb_read_frames can be compared with the
        // predicted total.
        platform::CapturedRun probed =
            run_program(PROBE, {"-v", "error", "-of", "json", "-count_frames", "-show_streams",
                                "-show_format", m_output.string()});
        EXPECT_TRUE(probed.status.success()) << probed.err;
        // With exceptions off, bad JSON gives a discarded value instead of throwing, and the
        // lookups that follow then fail the test.
        return json::parse(probed.out, nullptr, false);
    }

    // The returned pointer points into probe and stays valid only while probe lives.
    static const json* stream_of(const json& probe, const std::string& type) {
        for (const auto& stream : probe["streams"]) {
            if (stream["codec_type"] == type) {
                return &stream;
            }
        }
        return nullptr;
    }

    std::uint64_t total(const RenderOptions& options) {
        std::uint64_t sum = 0;
        for (const auto& shot : options.cells) {
            sum += cell_frame_count(options, shot);
        }
        return sum;
    }

    test::TempFolder m_folder;
    fs::path m_output;
};

TEST_F(EncoderPlan, EveryKindOfShotWithClipSound) {
    // Transparent PNG frames in a folder and with a prefix that both hold '%'.
    const fs::path alpha = m_folder.path() / "100% alpha";
    fs::create_directories(alpha);
    // The encoder's pattern needs "%%" for a literal '%'. That is 0.2 s at 25 fps, so 5 frames
    // from number 3 are written as 03 to 07.
    generate({"color=c=red@0.5:s=40x30:r=25:d=0.2,format=rgba"},
             {"-start_number", "3", (m_folder.path() / "100%% alpha" / "50%%_%02d.png").string()});
    ASSERT_TRUE(fs::exists(alpha / "50%_07.png"));

    const fs::path slides = m_folder.path() / "s1";
    fs::create_directories(slides);
    // 2 s at 1 fps gives 0001.png and 0002.png for the list below.
    generate({"testsrc2=s=80x40:r=1:d=2"}, {"-start_number", "1", (slides / "%04d.png").string()});
    SequenceInfo slideshow;
    slideshow.mode = ShotKind::Slideshow;
    slideshow.count = 2;
    slideshow.hold = 0.2;

    const fs::path beach = m_folder.path() / "beach.mp4";
    // Both inputs last 1 s, and "-shortest" ends the file with the shorter one.
    generate({"testsrc2=s=48x32:r=25:d=1", "sine=f=440:d=1"},
             {"-c:v", "libx264", "-c:a", "aac", "-shortest", beach.string()});

    const fs::path jpegs = m_folder.path() / "jpg";
    fs::create_directories(jpegs);
    // 0.16 s at 25 fps gives 4 frames, f7 to f10, which matches the sequence bounds below.
    generate({"testsrc2=s=64x64:r=25:d=0.16"},
             {"-start_number", "7", (jpegs / "f%d.jpg").string()});

    RenderOptions options;
    options.cells = {sequence(alpha, "50%_", 2, "png", 3, 7), slideshow, clip(beach, 25, 1.0, true),
                     sequence(jpegs, "f", 1, "jpg", 7, 10)};
    options.fps_num = 30;
    options.fps_den = 1;
    options.crf = 35;
    // The odd 63×35 size is checked below as 64×36 in yuv420p.
    options.out_width = 63;
    options.out_height = 35;
    // The slideshow's pictures read by one list, as the render writes it: a picture every 0.2 s.
    PreparedInputs prepared;
    const fs::path list = m_folder.path() / "pictures1-0.txt";
    const ListClock clock{30, 1};
    // At the 30/1 clock, pictures starting at frames 0 and 6 in a 12-frame list hold 6 frames
    // each, which is 0.2 s. The callback always returns false.
    const auto text =
        picture_list_text({{0, slides / "0001.png"}, {6, slides / "0002.png"}}, 12,
                          ListEnd::LastPictureNamedAgain, clock, [] { return false; });
    // Both layers of the result are checked before it is dereferenced twice.
    ASSERT_TRUE(text && text->has_value());
    std::ofstream(list, std::ios::binary) << **text;
    // The key 1 matches the slideshow's index in options.cells.
    prepared.picture_classes[1] = {{list}};

    // 5 + 12 + 25 (the clip keeps its own frames) + 4.
    ASSERT_EQ(total(options), 46U);
    const json probe = render(options, prepared);
    const json* video = stream_of(probe, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["codec_name"], "h264");
    EXPECT_EQ((*video)["width"], 64);
    EXPECT_EQ((*video)["height"], 36);
    EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
    EXPECT_EQ((*video)["nb_read_frames"], "46");
    EXPECT_EQ((*video)["r_frame_rate"], "30/1");
    const json* audio = stream_of(probe, "audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_EQ((*audio)["channels"], 2);
    // The sound must last as long as the 46 video frames at 30 fps, about 1.53 s.
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 46.0 / 30.0, 0.05);
}

TEST_F(EncoderPlan, SoundtrackReplacesClipSoundAndMatchesTheVideo) {
    const fs::path clip_file = m_folder.path() / "clip.mp4";
    generate({"testsrc2=s=48x32:r=25:d=1", "sine=f=440:d=1"},
             {"-c:v", "libx264", "-c:a", "aac", "-shortest", clip_file.string()});
    const fs::path song = m_folder.path() / "song.m4a";
    generate({"sine=f=220:d=3"}, {"-c:a", "aac", song.string()});

    RenderOptions options;
    options.cells = {clip(clip_file, 25, 1.0, true)};
    options.fps_num = 30000;
    options.fps_den = 1001;
    options.crf = 35;
    options.out_width = 64;
    options.out_height = 32;
    // Re-timing turns the one-second clip into one second of output, 30 frames at 29.97 fps.
    options.retime = true;
    options.audio = song.string();

    // Re-timed: one second at 29.97 frames per second.
    ASSERT_EQ(total(options), 30U);
    const json probe = render(options);
    ASSERT_EQ(probe["streams"].size(), 2U);
    const json* video = stream_of(probe, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["nb_read_frames"], "30");
    EXPECT_EQ((*video)["r_frame_rate"], "30000/1001");
    const json* audio = stream_of(probe, "audio");
    ASSERT_NE(audio, nullptr);
    // The three-second song is cut to the video's length: 30 frames × 1001/30000 ≈ 1.001 s.
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 30 * 1001 / 30000.0, 0.05);
}

TEST_F(EncoderPlan, NoSoundWithoutSoundtrackOrClipSound) {
    const fs::path clip_file = m_folder.path() / "silent.mp4";
    generate({"testsrc2=s=48x32:r=12:d=1"}, {"-c:v", "libx264", clip_file.string()});

    RenderOptions options;
    options.cells = {clip(clip_file, 12, 1.0, false)};
    options.fps_num = 24;
    options.fps_den = 1;
    options.crf = 35;
    options.out_width = 64;
    options.out_height = 32;
    options.audio = "";

    // Twelve frames kept one for one, so the clip plays twice as fast.
    ASSERT_EQ(total(options), 12U);
    const json probe = render(options);
    // The clip has no sound and there is no soundtrack, so only the video stream exists.
    ASSERT_EQ(probe["streams"].size(), 1U);
    EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "12");
    // 12 frames at 24 fps make 0.5 s.
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 0.5, 0.05);
}

} // namespace
} // namespace rs::render
