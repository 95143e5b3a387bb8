/*
 * Checks end to end that a 360° render comes out tagged as equirectangular. JPEG frames made by
 * the built encoder go through the arguments build_encoder_args plans, and the partial output is
 * then tagged by tag_spherical_file. The box layout is read before tagging, so the test can show
 * the tag grows the file by a fixed amount and leaves every byte before the index box alone. The
 * probe and an exiftool run then read the tags back, and a second tagging must change nothing.
 * Every test is skipped when the encoder or the probe has not been built.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/temp_folder.h"
#include "platform/process.h"
#include "render/encoder_args.h"
#include "render/support/media.h"
#include "spherical/spherical_tag.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::spherical::tag_spherical_file;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

using Bytes = std::vector<char>;

// Resolved once when the program loads; SetUp checks both paths before each test.
const fs::path ENCODER = test::built_encoder();
const fs::path PROBE = test::built_probe();

using test::run_program;

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offset of the last top-level box, walked by the headers.
std::uint64_t last_box_offset(const Bytes& bytes, std::string& type) {
    // The first four bytes of each header are a big-endian size, and the walk hops forward by it.
    // For boxes of 32, 1000 and 500 bytes it visits 0, 32 and 1032, returns 1032 and sets type to
    // the last box's four letters. Any size below 8, including the escape values 0 and 1, ends the
    // walk at that box.
    std::uint64_t at = 0;
    std::uint64_t last = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        if (size < 8) {
            break;
        }
        last = at;
        type.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += size;
    }
    return last;
}

class SphericalRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(ENCODER) || !fs::exists(PROBE)) {
            GTEST_SKIP() << "run scripts/provision-encoder.sh on the build folder first";
        }
    }

    // Renders 12 frames of a JPEG sequence as a 360° video through the final run's arguments.
    fs::path render() {
        // Twelve frames: 0.48 seconds of a 25 fps source, numbered from 1 to match shot.start.
        const fs::path frames = m_folder.path() / "frames";
        fs::create_directories(frames);
        platform::CapturedRun made =
            run_program(ENCODER, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc2=s=120x60:r=25:d=0.48", "-start_number", "1",
                                  (frames / "pano_%03d.jpg").string()});
        EXPECT_TRUE(made.status.success()) << made.err;

        SequenceInfo shot;
        shot.dir = frames.string();
        shot.prefix = "pano_";
        shot.pad = 3;
        shot.ext = "jpg";
        shot.start = 1;
        shot.end = 12;
        shot.count = 12;
        RenderOptions options;
        options.cells = {shot};
        options.fps_num = 25;
        options.fps_den = 1;
        options.crf = 30;
        // An odd width of 127 is requested, and the probe check below expects 128, so the render
        // must even it out.
        options.out_width = 127;
        options.out_height = 64;
        options.retime = true;
        options.spherical = true;
        options.output = (m_folder.path() / "pano.mp4").string();

        const fs::path graph = m_folder.path() / "graph.txt";
        const fs::path partial = m_folder.path() / "pano.mp4.partial";
        // The graph text is written to the path the plan was built with before the encoder runs.
        // The output goes to the .partial path, which is the file the test tags.
        EncoderRun plan = build_encoder_args(options, {}, graph, partial);
        std::ofstream(graph, std::ios::binary) << plan.graph;
        platform::CapturedRun encoded = run_program(ENCODER, plan.args);
        EXPECT_TRUE(encoded.status.success()) << encoded.err;
        return partial;
    }

    test::TempFolder m_folder;
};

TEST_F(SphericalRender, TaggedFileReadsAsEquirectangular) {
    const fs::path partial = render();
    const Bytes encoded = read_all(partial);
    std::string last_type;
    const std::uint64_t index_at = last_box_offset(encoded, last_type);
    // The index must be the last top-level box, so index_at splits the media data that must stay
    // intact from what tagging may rewrite.
    ASSERT_EQ(last_type, "moov");

    Status tagged = tag_spherical_file(partial);
    ASSERT_TRUE(tagged.has_value()) << tagged.error();

    const Bytes after = read_all(partial);
    // Tagging must add exactly 530 bytes and leave every byte before the index as it was.
    ASSERT_EQ(after.size(), encoded.size() + 530);
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(index_at),
                           after.begin()))
        << "media data before the index changed";

    platform::CapturedRun probed = run_program(
        PROBE, {"-v", "error", "-of", "json", "-count_frames", "-show_streams", partial.string()});
    ASSERT_TRUE(probed.status.success()) << probed.err;
    const nlohmann::json streams = nlohmann::json::parse(probed.out)["streams"];
    ASSERT_EQ(streams.size(), 1U);
    const nlohmann::json& video = streams[0];
    EXPECT_EQ(video["codec_name"], "hevc");
    EXPECT_EQ(video["codec_tag_string"], "hvc1");
    EXPECT_EQ(video["width"], 128);
    EXPECT_EQ(video["height"], 64);
    EXPECT_EQ(video["nb_read_frames"], "12");
    bool spherical = false;
    for (const auto& side : video.value("side_data_list", nlohmann::json::array())) {
        if (side.value("side_data_type", "") == "Spherical Mapping") {
            spherical = true;
            EXPECT_EQ(side.value("projection", ""), "equirectangular") << side.dump();
        }
    }
    EXPECT_TRUE(spherical) << video.dump(2);

    platform::CapturedRun exif =
        run_program(REELSMITH_EXIFTOOL, {"-s", "-XMP-GSpherical:all", partial.string()});
    ASSERT_TRUE(exif.status.success()) << exif.err;
    // The text is compared in full, so an extra or reworded XMP-GSpherical tag fails the check.
    EXPECT_EQ(exif.out, "Spherical                       : true\n"
                        "Stitched                        : true\n"
                        "StitchingSoftware               : Reelsmith\n"
                        "ProjectionType                  : equirectangular\n");

    // Tagging a file that is already tagged must succeed and leave it the same byte for byte.
    ASSERT_TRUE(tag_spherical_file(partial).has_value());
    EXPECT_TRUE(read_all(partial) == after) << "tagging twice changed the file";
}

} // namespace
} // namespace rs::render
