// Every video is described as what its pixels are, BT.709 in TV range, whatever colour tags its
// pictures and clips carry: a colour-managed player would otherwise show it too dark or too
// light. The real encoder through the command driver, the tags read back by the encoder's own
// prober; and the tags change no pixel.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/encoder_args.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// How a PNG says what its numbers mean: a gamma (in 1/100000) or the sRGB chunk.
struct PngTag {
    int gamma = 0;
    bool srgb = false;
};

// A PNG frame in warm brown with a bright patch, tagged as photo and drawing programs tag them.
void write_tagged_png(const fs::path& path, PngTag tag) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    constexpr int WIDTH = 64;
    constexpr int HEIGHT = 48;
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (tag.srgb) {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else if (tag.gamma != 0) {
        png_set_gAMA_fixed(png, info, tag.gamma);
    }
    png_write_info(png, info);
    std::vector<png_byte> row(WIDTH * 3);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const bool patch = x >= 16 && x < 32 && y >= 12 && y < 24;
            row[x * 3] = patch ? 0xF0 : 0x80;
            row[x * 3 + 1] = patch ? 0xE0 : 0x60;
            row[x * 3 + 2] = patch ? 0xC0 : 0x40;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// One colour property of a stream as the prober names it; "unknown" where the file has none.
std::string property(const json& stream, const char* key) {
    return stream.contains(key) ? stream.at(key).get<std::string>() : "unknown";
}

std::string video_tags(const fs::path& path) {
    const json stream = probe(path).at("streams").at(0);
    return property(stream, "color_primaries") + " " + property(stream, "color_transfer") + " " +
           property(stream, "color_space") + " " + property(stream, "color_range");
}

const std::string BT709_TV = "bt709 bt709 bt709 tv";

// One kind of input, as people have it, with the tags it carries.
struct Input {
    const char* name;
    fs::path first; // the file to scan
    std::string tags;
};

class ColourTags : public ::testing::Test {
protected:
    // Two frames of a numbered sequence for each kind of picture, a clip tagged as broadcast
    // standard definition and one with no tags at all.
    std::vector<Input> make_inputs() {
        auto png_pair = [&](const char* prefix, PngTag tag) {
            for (const char* number : {"0001", "0002"}) {
                write_tagged_png(m_folder / (std::string(prefix) + number + ".png"), tag);
            }
            return m_folder / (std::string(prefix) + "0001.png");
        };
        std::vector<Input> inputs = {
            {"PNG with gamma 1.0", png_pair("linear_", {100000, false}), "unknown linear gbr pc"},
            {"PNG with the sRGB chunk", png_pair("srgb_", {0, true}), "bt709 iec61966-2-1 gbr pc"},
            {"PNG with gamma 0.45455", png_pair("gamma_", {45455, false}), "unknown bt470m gbr pc"},
        };
        make_sequence(m_folder.path(), "photo_%04d.jpg", 1, 2, 64, 48, "0x806040");
        inputs.push_back({"JPEG", m_folder / "photo_0001.jpg", "unknown unknown bt470bg pc"});

        const fs::path broadcast = m_folder / "broadcast.mp4";
        run_encoder({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=0.4", "-vf",
                     "setparams=color_primaries=bt470bg:color_trc=smpte170m:colorspace=smpte170m:"
                     "range=tv",
                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                     broadcast.string()});
        inputs.push_back(
            {"clip tagged bt470bg/smpte170m", broadcast, "bt470bg smpte170m smpte170m tv"});
        const fs::path untagged = m_folder / "untagged.mp4";
        make_clip(untagged, 64, 48, "25", 0.4, false);
        inputs.push_back({"clip with no tags", untagged, "unknown unknown unknown unknown"});
        return inputs;
    }

    json scanned(const fs::path& file) {
        const DriverReply reply = m_driver.send("scan_sequence", {{"paths", {file.string()}}});
        EXPECT_TRUE(reply.ok()) << reply.line;
        return reply.ok() ? reply.value().at("cells").at(0) : json();
    }

    std::string rendered_tags(const json& cells, bool spherical, const fs::path& output) {
        json request = spherical ? render_request({}, 25, 1, 128, 64, output)
                                 : render_request({}, 25, 1, 64, 48, output);
        request["cells"] = cells;
        request["spherical"] = spherical;
        const RenderEvents events = render_to_end(m_driver, request);
        EXPECT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        return events.final_event == "render-done" ? video_tags(output) : "";
    }

    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_F(ColourTags, EveryVideoIsTaggedBt709InTvRangeWhateverItsInputsSay) {
    const std::vector<Input> inputs = make_inputs();
    json all = json::array();
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // The input really carries the tags the case is about.
        ASSERT_EQ(video_tags(input.first), input.tags);
        const json cell = scanned(input.first);
        all.push_back(cell);
        for (bool spherical : {false, true}) {
            SCOPED_TRACE(spherical ? "HEVC (360°)" : "H.264");
            EXPECT_EQ(rendered_tags(json::array({cell}), spherical, m_folder / "alone.mp4"),
                      BT709_TV);
        }
    }
    // A slideshow's pictures are prepared by runs of their own before the final run.
    const fs::path slide = m_folder / "slide.png";
    write_tagged_png(slide, {100000, false});
    json pictures = scanned(slide);
    ASSERT_EQ(pictures.at("mode"), "slideshow");
    pictures["hold"] = 0.2;
    all.push_back(pictures);
    for (bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "all joined, HEVC (360°)" : "all joined, H.264");
        EXPECT_EQ(rendered_tags(all, spherical, m_folder / "joined.mp4"), BT709_TV);
    }
}

// The raw 4:2:0 pictures of a video, as its decoder gives them.
std::string decoded_pictures(const fs::path& video) {
    const platform::CapturedRun run =
        run_program(built_encoder(), {"-hide_banner", "-loglevel", "error", "-i", video.string(),
                                      "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    EXPECT_TRUE(run.status.success()) << run.err;
    return run.out;
}

// The final run's arguments as the render builds them, run on one graph or another.
void run_final(const std::vector<std::string>& args, const fs::path& graph_path,
               const std::string& graph) {
    std::ofstream(graph_path) << graph;
    const platform::CapturedRun run = run_program(built_encoder(), args);
    ASSERT_TRUE(run.status.success()) << run.err;
}

// The tags are words about the pixels: the same shots give the same decoded pictures with and
// without them.
TEST_F(ColourTags, TaggingChangesNoPixel) {
    write_tagged_png(m_folder / "linear_0001.png", {100000, false});
    write_tagged_png(m_folder / "linear_0002.png", {100000, false});
    const fs::path broadcast = m_folder / "broadcast.mp4";
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=80x48:r=25:d=0.4", "-vf",
                 "setparams=color_primaries=bt470bg:color_trc=smpte170m:colorspace=smpte170m:"
                 "range=tv",
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                 broadcast.string()});
    records::RenderOptions options;
    options.cells = {sequence_shot(m_folder.path(), "linear_", 4, "png", 1, 2, 0),
                     clip_shot(broadcast, 25, 1, 0.4, false)};
    options.fps_num = 25;
    options.fps_den = 1;
    options.crf = 18;
    options.out_width = 64;
    options.out_height = 48;

    const fs::path graph_path = m_folder / "graph.txt";
    const fs::path tagged = m_folder / "tagged.mp4";
    const render::EncoderRun run = render::build_encoder_args(options, {}, graph_path, tagged);
    const std::string tag_part =
        "[vcat]setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv[vc]";
    const std::size_t at = run.graph.find(tag_part);
    ASSERT_NE(at, std::string::npos) << run.graph;
    run_final(run.args, graph_path, run.graph);
    ASSERT_EQ(video_tags(tagged), BT709_TV);

    const fs::path untagged = m_folder / "untagged.mp4";
    std::vector<std::string> args = run.args;
    args.back() = untagged.string();
    std::string graph = run.graph;
    graph.replace(at, tag_part.size(), "[vcat]null[vc]");
    run_final(args, graph_path, graph);
    ASSERT_NE(video_tags(untagged), BT709_TV);

    const std::string pictures = decoded_pictures(tagged);
    // Two frames of the sequence and ten of the clip.
    EXPECT_EQ(pictures.size(), 64u * 48u * 3u / 2u * 12u);
    EXPECT_TRUE(pictures == decoded_pictures(untagged));
}

} // namespace
} // namespace rs::test
