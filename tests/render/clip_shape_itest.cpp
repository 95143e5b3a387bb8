// Clips whose pixels are not square, as cameras, DVDs and broadcast recordings make them: the video
// shows each at the shape every player shows it, fitted into the frame like any other shot. The
// real encoder through the command driver; the picture's place is measured in the decoded frames.

#include <array>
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

// Where the picture lies in a frame: its first and last columns along the middle row and its
// first and last rows along the middle column; the rest is black.
struct Box {
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
};

bool is_black(const std::array<int, 3>& pixel) {
    return pixel[0] < 40 && pixel[1] < 40 && pixel[2] < 40;
}

Box picture_box(const RgbFrames& frames, std::size_t index) {
    Box box;
    for (int x = 0; x < frames.width; ++x) {
        if (!is_black(frames.pixel(index, x, frames.height / 2))) {
            box.left = box.left < 0 ? x : box.left;
            box.right = x;
        }
    }
    for (int y = 0; y < frames.height; ++y) {
        if (!is_black(frames.pixel(index, frames.width / 2, y))) {
            box.top = box.top < 0 ? y : box.top;
            box.bottom = y;
        }
    }
    return box;
}

// A clip as it is stored: its size, its pixels' aspect, an aspect its container states over the
// codec's (or none), and the display matrix's turn (0 for none).
struct StoredClip {
    const char* size;
    const char* aspect;
    const char* container;
    int rotation;
};

struct Size {
    int width;
    int height;
};

struct ShapeCase {
    const char* name;
    StoredClip clip;
    Size shown;  // what the scan reports
    Size output; // 0 × 0: the size the scan reports
    bool spherical;
    Box box; // where the picture lies in the video
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipShapes : public ::testing::TestWithParam<ShapeCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(ClipShapes, AClipIsShownAtItsShapeFittedIntoTheFrame) {
    const ShapeCase& c = GetParam();
    // One colour, so that the picture stands out from the black around it everywhere.
    const fs::path clip = m_folder / "clip.mp4";
    run_encoder({"-f", "lavfi", "-i", std::string("color=c=0x3366CC:r=25:d=0.4:s=") + c.clip.size,
                 "-vf", std::string("setsar=") + c.clip.aspect, "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
    fs::path input = clip;
    if (*c.clip.container != '\0' || c.clip.rotation != 0) {
        input = m_folder / "dressed.mkv";
        std::vector<std::string> args;
        if (c.clip.rotation != 0) {
            args = {"-display_rotation", std::to_string(c.clip.rotation)};
            input = m_folder / "turned.mp4";
        }
        args.insert(args.end(), {"-i", clip.string(), "-c", "copy"});
        if (*c.clip.container != '\0') {
            args.insert(args.end(), {"-aspect", c.clip.container});
        }
        args.push_back(input.string());
        run_encoder(args);
    }

    const DriverReply scan = m_driver.send("scan_sequence", {{"paths", {input.string()}}});
    ASSERT_TRUE(scan.ok()) << scan.line;
    const json cell = scan.value().at("cells").at(0);
    EXPECT_EQ(cell.at("width"), c.shown.width);
    EXPECT_EQ(cell.at("height"), c.shown.height);

    // The page's "same as the first shot" takes the size the scan reports.
    const int width = c.output.width ? c.output.width : cell.at("width").get<int>();
    const int height = c.output.height ? c.output.height : cell.at("height").get<int>();
    const fs::path output = m_folder / "out.mp4";
    json request = render_request({}, 25, 1, static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height), output);
    request["cells"] = json::array({cell});
    request["spherical"] = c.spherical;
    const RenderEvents events = render_to_end(m_driver, request);
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();

    const RgbFrames frames = decoded_frames(output, width, height);
    ASSERT_EQ(frames.frames.size(), 10u);
    for (std::size_t i : {std::size_t{0}, std::size_t{9}}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Box box = picture_box(frames, i);
        // Scaling softens the picture's edges by a pixel.
        EXPECT_NEAR(box.left, c.box.left, 1);
        EXPECT_NEAR(box.right, c.box.right, 1);
        EXPECT_NEAR(box.top, c.box.top, 1);
        EXPECT_NEAR(box.bottom, c.box.bottom, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NonSquarePixels, ClipShapes,
    ::testing::Values(
        // 7:4 in a 4:3 frame: 128 × 73, between bars above and below.
        ShapeCase{"WidePixelsInTheirStoredSize",
                  {"128x96", "21/16", "", 0},
                  {168, 96},
                  {128, 96},
                  false,
                  {0, 127, 10, 82}},
        // At the size the scan reports the picture fills the frame.
        ShapeCase{"WidePixelsAtTheirShownSize",
                  {"128x96", "21/16", "", 0},
                  {168, 96},
                  {0, 0},
                  false,
                  {0, 167, 0, 95}},
        // PAL 4:3 fills a 4:3 frame, rather than 5:4 between bars left and right.
        ShapeCase{"PalFourToThree",
                  {"720x576", "16/15", "", 0},
                  {768, 576},
                  {640, 480},
                  false,
                  {0, 639, 0, 479}},
        // The container's 16:9 over the codec's 4:3: 640 × 360 between bars.
        ShapeCase{"ContainerAspectOverTheCodecs",
                  {"720x576", "16/15", "16:9", 0},
                  {1024, 576},
                  {640, 480},
                  false,
                  {0, 639, 60, 419}},
        // Shown 4:7 when turned: 96 × 168 in a square frame, between bars of 36 each side.
        ShapeCase{"WidePixelsTurned",
                  {"128x96", "21/16", "", 90},
                  {96, 168},
                  {168, 168},
                  false,
                  {36, 131, 0, 167}},
        // Tall pixels: NTSC 4:3 fills a 4:3 frame.
        ShapeCase{"TallPixels",
                  {"720x480", "8/9", "", 0},
                  {720, 540},
                  {320, 240},
                  false,
                  {0, 319, 0, 239}},
        // 360° output stretches every shot to the frame.
        ShapeCase{"StretchedForSphericalOutput",
                  {"128x96", "21/16", "", 0},
                  {168, 96},
                  {256, 128},
                  true,
                  {0, 255, 0, 127}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::test
