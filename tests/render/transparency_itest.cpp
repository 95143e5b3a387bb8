// Pictures with transparency, rendered by the real encoder through the command driver: whatever
// is transparent shows black, also where a sequence turns from opaque frames to transparent ones
// and back, where a transparent frame has another size, where the transparency lies in a
// palette, and in slideshows and thumbnails.

#include <array>
#include <cstdio>
#include <fstream>
#include <ostream>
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

constexpr int WIDTH = 64;
constexpr int HEIGHT = 36;

using Rgb = std::array<int, 3>;
const Rgb BLACK = {0, 0, 0};
const Rgb GREEN = {0, 255, 0};
// Red at half opacity over black.
const Rgb DARK_RED = {128, 0, 0};

// One picture of one colour; a colour with an opacity ("0xFF0000@0.5") keeps its alpha channel,
// any other is written without one.
struct Picture {
    int width;
    int height;
    std::string colour;
    Rgb shown; // the colour it must show in the middle of the video
};

const Picture HALF_RED = {WIDTH, HEIGHT, "0xFF0000@0.5", DARK_RED};
// Invisible white: shown as it is stored, it would be white.
const Picture CLEAR_WHITE = {WIDTH, HEIGHT, "0xFFFFFF@0.0", BLACK};
const Picture OPAQUE_GREEN = {WIDTH, HEIGHT, "0x00FF00", GREEN};
// Twice the output size, so it is scaled down with its transparency.
const Picture LARGE_HALF_RED = {2 * WIDTH, 2 * HEIGHT, "0xFF0000@0.5", DARK_RED};

// All pictures in one encoder run (each run costs a start-up).
void make_pictures_with_alpha(const std::vector<std::pair<fs::path, Picture>>& pictures) {
    std::vector<std::string> args;
    for (const auto& [path, picture] : pictures) {
        const bool transparent = picture.colour.find('@') != std::string::npos;
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "color=c=" + picture.colour + ":s=" + std::to_string(picture.width) + "x" +
                         std::to_string(picture.height) +
                         ",format=" + (transparent ? "rgba" : "rgb24")});
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-frames:v", "1", "-update", "1",
                                 pictures[i].first.string()});
    }
    run_encoder(args);
}

void expect_middle(const RgbFrames& frames, std::size_t index, const Rgb& expected) {
    SCOPED_TRACE("output frame " + std::to_string(index + 1));
    const Rgb actual = frames.pixel(index, WIDTH / 2, HEIGHT / 2);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(actual[channel], expected[channel], 24) << "channel " << channel;
    }
}

struct SequenceCase {
    const char* name;
    const char* ext;
    bool spherical;
    std::vector<Picture> frames;
};

// CTest lists a case by its name.
void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

class TransparentSequences : public ::testing::TestWithParam<SequenceCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(TransparentSequences, ShowBlackWhereTransparent) {
    const SequenceCase& c = GetParam();
    const fs::path frames = m_folder / "frames";
    fs::create_directory(frames);
    std::vector<std::pair<fs::path, Picture>> files;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04zu.%s", i + 1, c.ext);
        files.emplace_back(frames / name, c.frames[i]);
    }
    make_pictures_with_alpha(files);

    const fs::path output = m_folder / "alpha.mp4";
    json request = render_request({sequence_shot(frames, "f_", 4, c.ext, 1, c.frames.size(), 0)},
                                  24, 1, WIDTH, HEIGHT, output);
    request["spherical"] = c.spherical;
    const RenderEvents events = render_to_end(m_driver, request);
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();

    const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
    ASSERT_EQ(decoded.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        expect_middle(decoded, i, c.frames[i].shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TransparentSequences,
    ::testing::Values(
        SequenceCase{"png_transparent_first",
                     "png",
                     false,
                     {HALF_RED, OPAQUE_GREEN, CLEAR_WHITE, LARGE_HALF_RED, OPAQUE_GREEN}},
        SequenceCase{"png_opaque_first",
                     "png",
                     false,
                     {OPAQUE_GREEN, HALF_RED, CLEAR_WHITE, LARGE_HALF_RED, OPAQUE_GREEN}},
        SequenceCase{"png_opaque_first_360",
                     "png",
                     true,
                     {OPAQUE_GREEN, HALF_RED, CLEAR_WHITE, LARGE_HALF_RED}},
        SequenceCase{"tga", "tga", false, {HALF_RED, CLEAR_WHITE, LARGE_HALF_RED, OPAQUE_GREEN}},
        SequenceCase{"tiff", "tif", false, {CLEAR_WHITE, HALF_RED, OPAQUE_GREEN, LARGE_HALF_RED}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) {
        return std::string(info.param.name);
    });

TEST(TransparentSlideshow, ShowsBlackWhereTransparent) {
    TempFolder folder;
    DriverClient driver;
    const std::vector<std::pair<fs::path, Picture>> pictures = {
        {folder / "half.png", HALF_RED},
        {folder / "clear.tif", CLEAR_WHITE},
        {folder / "green.png", OPAQUE_GREEN},
        {folder / "large.tga", LARGE_HALF_RED},
    };
    make_pictures_with_alpha(pictures);
    std::vector<fs::path> paths;
    for (const auto& picture : pictures) {
        paths.push_back(picture.first);
    }
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "360" : "fitted");
        const fs::path output = folder / (spherical ? "slides360.mp4" : "slides.mp4");
        // Two frames per picture at 10 frames a second.
        json request = render_request({slideshow_shot(paths, 0.2)}, 10, 1, WIDTH, HEIGHT, output);
        request["spherical"] = spherical;
        const RenderEvents events = render_to_end(driver, request);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
        ASSERT_EQ(decoded.frames.size(), 8u);
        for (std::size_t frame = 0; frame < 8; ++frame) {
            expect_middle(decoded, frame, pictures[frame / 2].second.shown);
        }
    }
}

// A picture whose transparency lies in its palette, its left half clear white and its right half
// opaque red: a PNG as ImageMagick's PNG8 writes it (a palette and a tRNS chunk), or a TGA whose
// colour map has four bytes an entry. The white behind the clear half must never show.
void make_paletted(const fs::path& path) {
    if (path.extension() == ".png") {
        const platform::CapturedRun made = run_program(
            REELSMITH_CONVERT, {"-size", std::to_string(WIDTH) + "x" + std::to_string(HEIGHT),
                                "xc:rgba(255,255,255,0)", "-fill", "#FF0000", "-draw",
                                "rectangle " + std::to_string(WIDTH / 2) + ",0 " +
                                    std::to_string(WIDTH - 1) + "," + std::to_string(HEIGHT - 1),
                                "PNG8:" + path.string()});
        ASSERT_TRUE(made.status.success()) << made.err;
        return;
    }
    std::string tga(18, '\0');
    tga[1] = 1;  // a colour map
    tga[2] = 1;  // colour-mapped
    tga[5] = 2;  // of two entries
    tga[7] = 32; // of four bytes: blue, green, red, alpha
    tga[12] = static_cast<char>(WIDTH);
    tga[14] = static_cast<char>(HEIGHT);
    tga[16] = 8;           // one-byte indices
    tga[17] = 0x20 | 0x08; // rows from the top, eight bits of alpha
    tga += std::string("\xFF\xFF\xFF\x00\x00\x00\xFF\xFF", 8);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            tga += x < WIDTH / 2 ? '\0' : '\1';
        }
    }
    std::ofstream(path, std::ios::binary) << tga;
}

// Black where the picture is clear, red where it is not.
void expect_paletted(const RgbFrames& frames, std::size_t index) {
    SCOPED_TRACE("output frame " + std::to_string(index + 1));
    const int width = frames.width;
    const int height = frames.height;
    const struct {
        int x;
        Rgb expected;
    } points[] = {{width / 4, BLACK}, {width * 3 / 4, {255, 0, 0}}};
    for (const auto& point : points) {
        const Rgb actual = frames.pixel(index, point.x, height / 2);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(actual[channel], point.expected[channel], 40)
                << "x " << point.x << ", channel " << channel;
        }
    }
}

TEST(PalettedTransparency, ShowsBlackInSequencesSlideshowsAndThumbnails) {
    TempFolder folder;
    DriverClient driver;
    for (const char* ext : {"png", "tga"}) {
        SCOPED_TRACE(ext);
        // Paletted first, and again after an opaque frame.
        const fs::path frames = folder / ext;
        fs::create_directory(frames);
        make_paletted(frames / ("f_0001." + std::string(ext)));
        make_pictures_with_alpha({{frames / ("f_0002." + std::string(ext)), OPAQUE_GREEN}});
        make_paletted(frames / ("f_0003." + std::string(ext)));
        const json reply = driver.send("scan_sequence", {{"paths", {frames.string()}}}).json;
        ASSERT_TRUE(reply.contains("ok")) << reply.dump();
        const json shot = reply["ok"]["cells"][0];
        for (const bool spherical : {false, true}) {
            SCOPED_TRACE(spherical ? "360" : "fitted");
            const fs::path output = folder / (std::string(ext) + (spherical ? "360" : "") + ".mp4");
            json request = render_request({}, 24, 1, WIDTH, HEIGHT, output);
            request["cells"] = json{shot};
            request["spherical"] = spherical;
            const RenderEvents events = render_to_end(driver, request);
            ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
            const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
            ASSERT_EQ(decoded.frames.size(), 3u);
            expect_paletted(decoded, 0);
            expect_middle(decoded, 1, GREEN);
            expect_paletted(decoded, 2);
        }
        const json preview = driver.send("thumbnail", {{"cell", shot}}).json;
        ASSERT_TRUE(preview.contains("ok")) << preview.dump();
        const fs::path thumbnail = preview["ok"].get<std::string>();
        const json streams = probe(thumbnail).at("streams");
        const RgbFrames shown = decoded_frames(thumbnail, streams.at(0).at("width").get<int>(),
                                               streams.at(0).at("height").get<int>());
        ASSERT_EQ(shown.frames.size(), 1u);
        expect_paletted(shown, 0);
    }

    const std::vector<fs::path> pictures = {folder / "a.png", folder / "b.tga", folder / "c.png"};
    make_paletted(pictures[0]);
    make_paletted(pictures[1]);
    make_pictures_with_alpha({{pictures[2], OPAQUE_GREEN}});
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "360 slideshow" : "slideshow");
        const fs::path output = folder / (spherical ? "slides360.mp4" : "slides.mp4");
        json request =
            render_request({slideshow_shot(pictures, 0.1)}, 10, 1, WIDTH, HEIGHT, output);
        request["spherical"] = spherical;
        const RenderEvents events = render_to_end(driver, request);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
        ASSERT_EQ(decoded.frames.size(), 3u);
        expect_paletted(decoded, 0);
        expect_paletted(decoded, 1);
        expect_middle(decoded, 2, GREEN);
    }
}

} // namespace
} // namespace rs::test
