// Picture shots whose frames change size (and pixel format) from one picture to the next,
// rendered by the real encoder through the command driver: every frame shows, in its place,
// fitted (or stretched for 360° output) like the others.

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

constexpr int WIDTH = 160;
constexpr int HEIGHT = 90;

using Rgb = std::array<int, 3>;
const Rgb BLUE = {0, 0, 255};
const Rgb RED = {255, 0, 0};
const Rgb GREEN = {0, 255, 0};
const Rgb GREY = {128, 128, 128};
const Rgb BLACK = {0, 0, 0};

// What one output frame must show in its middle, near its left edge and near its top edge.
struct Look {
    Rgb middle;
    Rgb left;
    Rgb top;
};

void expect_look(const RgbFrames& frames, std::size_t index, const Look& look) {
    SCOPED_TRACE("output frame " + std::to_string(index + 1));
    const struct {
        const char* where;
        int x;
        int y;
        Rgb expected;
    } points[] = {{"middle", WIDTH / 2, HEIGHT / 2, look.middle},
                  {"left", 4, HEIGHT / 2, look.left},
                  {"top", WIDTH / 2, 4, look.top}};
    for (const auto& point : points) {
        const Rgb actual = frames.pixel(index, point.x, point.y);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(actual[channel], point.expected[channel], 24)
                << point.where << ", channel " << channel;
        }
    }
}

std::string frame_name(const std::string& ext, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%04d.%s", number, ext.c_str());
    return name;
}

// 48 blue frames of the output's shape, except: frame 22 red at half size (same shape), frame 30
// a green square, frame 40 a wide grey strip without colour channels.
void make_odd_sequence(const fs::path& dir, const std::string& ext) {
    fs::create_directory(dir);
    make_sequence(dir, "f_%04d." + ext, 1, 48, WIDTH, HEIGHT, "0x0000FF");
    make_pictures({{dir / frame_name(ext, 22), WIDTH / 2, HEIGHT / 2, "0xFF0000"},
                   {dir / frame_name(ext, 30), 60, 60, "0x00FF00"}});
    run_encoder({"-f", "lavfi", "-i", "color=c=0x808080:s=320x20", "-frames:v", "1", "-update", "1",
                 "-pix_fmt", "gray", (dir / frame_name(ext, 40)).string()});
}

struct SizeCase {
    const char* name;
    const char* ext;
    bool spherical;
    int missing; // a frame number removed from the folder, or 0
};

// CTest lists a case by its name.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(FrameSizes, EveryFrameShowsFittedInItsPlace) {
    const SizeCase& c = GetParam();
    const fs::path frames = m_folder / "frames";
    make_odd_sequence(frames, c.ext);
    if (c.missing != 0) {
        fs::remove(frames / frame_name(c.ext, c.missing));
    }
    const fs::path output = m_folder / "odd.mp4";
    json request =
        render_request({sequence_shot(frames, "f_", 4, c.ext, 1, 48, c.missing != 0 ? 1 : 0)}, 24,
                       1, WIDTH, HEIGHT, output);
    request["spherical"] = c.spherical;
    const RenderEvents events = render_to_end(m_driver, request);
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();

    const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
    ASSERT_EQ(decoded.frames.size(), 48u);
    const Look blue{BLUE, BLUE, BLUE};
    const Look red{RED, RED, RED};
    // Fitted: the square has black bars left and right, the strip above and below; stretched
    // for 360° output, each fills the frame.
    const Look square = c.spherical ? Look{GREEN, GREEN, GREEN} : Look{GREEN, BLACK, GREEN};
    const Look strip = c.spherical ? Look{GREY, GREY, GREY} : Look{GREY, GREY, BLACK};
    for (int number = 1; number <= 48; ++number) {
        const int shown = number == c.missing ? number - 1 : number;
        const Look& look = shown == 22 ? red : shown == 30 ? square : shown == 40 ? strip : blue;
        expect_look(decoded, static_cast<std::size_t>(number - 1), look);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, FrameSizes,
    ::testing::Values(SizeCase{"png", "png", false, 0}, SizeCase{"jpeg", "jpg", false, 0},
                      SizeCase{"png_gap_list", "png", false, 23},
                      SizeCase{"jpeg_gap_list", "jpg", false, 31},
                      SizeCase{"png_360", "png", true, 0}, SizeCase{"jpeg_360", "jpg", true, 0},
                      SizeCase{"jpeg_gap_list_360", "jpg", true, 41}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(FrameSizesSlideshow, EveryPictureShowsFittedInItsPlace) {
    TempFolder folder;
    DriverClient driver;
    const std::vector<fs::path> pictures = {folder / "1.png", folder / "2.jpg", folder / "3.png",
                                            folder / "4.tif"};
    make_pictures({{pictures[0], WIDTH, HEIGHT, "0x0000FF"},
                   {pictures[1], 60, 60, "0x00FF00"},
                   {pictures[2], WIDTH / 2, HEIGHT / 2, "0xFF0000"},
                   {pictures[3], 320, 20, "0x808080"}});
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "360" : "fitted");
        const fs::path output = folder / (spherical ? "slides360.mp4" : "slides.mp4");
        // Two frames per picture at 10 frames a second.
        json request =
            render_request({slideshow_shot(pictures, 0.2)}, 10, 1, WIDTH, HEIGHT, output);
        request["spherical"] = spherical;
        const RenderEvents events = render_to_end(driver, request);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
        ASSERT_EQ(decoded.frames.size(), 8u);
        const Look looks[] = {
            {BLUE, BLUE, BLUE},
            spherical ? Look{GREEN, GREEN, GREEN} : Look{GREEN, BLACK, GREEN},
            {RED, RED, RED},
            spherical ? Look{GREY, GREY, GREY} : Look{GREY, GREY, BLACK},
        };
        for (std::size_t frame = 0; frame < 8; ++frame) {
            expect_look(decoded, frame, looks[frame / 2]);
        }
    }
}

} // namespace
} // namespace rs::test
