// Pictures with transparency, rendered by the real encoder through the command driver: whatever
// is transparent shows black, also where a sequence turns from opaque frames to transparent ones
// and back, where a transparent frame has another size, and in slideshows.

#include <array>
#include <cstdio>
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

} // namespace
} // namespace rs::test
