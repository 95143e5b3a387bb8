// Frames the encoder cannot read end a numbered sequence early while the encoder still reports
// success: the render must then fail with a sentence saying so, never call the short video done.
// The real encoder through the command driver.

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

struct ShortCase {
    const char* name;
    int missing; // a frame number removed, so the sequence is read through a gap list; or 0
    const char* message;
};

// CTest lists a case by its name.
void PrintTo(const ShortCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortVideo : public ::testing::TestWithParam<ShortCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(ShortVideo, AnEmptyFrameFailsTheRenderAndNamesIt) {
    const ShortCase& c = GetParam();
    const fs::path frames = m_folder / "frames";
    fs::create_directory(frames);
    make_sequence(frames, "render_%04d.png", 1, 48, 32, 24, "0x3366CC");
    std::ofstream(frames / "render_0020.png", std::ios::trunc).close();
    if (c.missing != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "render_%04d.png", c.missing);
        fs::remove(frames / name);
    }
    // The scan reads only the first and last frames, so it offers the shot.
    const json scanned = m_driver.send("scan_sequence", {{"paths", {frames.string()}}}).json;
    ASSERT_TRUE(scanned.contains("ok")) << scanned.dump();
    const json shot = scanned["ok"]["cells"][0];
    EXPECT_EQ(shot["missing"], c.missing != 0 ? 1 : 0);

    const fs::path output = m_folder / "short.mp4";
    json request = render_request({}, 24, 1, 32, 24, output);
    request["cells"] = json{shot};
    const RenderEvents events = render_to_end(m_driver, request);
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload, c.message);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ShortVideo,
    ::testing::Values(
        // The numbered reader stops at the empty frame and names nothing; the render finds it.
        ShortCase{"numbered", 0,
                  "The video has 23 of 48 frames: the picture \"render_0020.png\" could not be "
                  "read."},
        // The gap list's reader names the file it could not open.
        ShortCase{"gap_list", 10,
                  "The video has 23 of 48 frames: the picture \"render_0020.png\" could not be "
                  "read."}),
    [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

TEST(ShortVideoOfManyFiles, OnlyTheFirstFrameIsAPicture) {
    // REELSMITH_MANY_FRAMES sets the number of files (200000 by hand).
    const char* count_text = std::getenv("REELSMITH_MANY_FRAMES");
    const int count = count_text != nullptr ? std::atoi(count_text) : 2000;
    TempFolder folder;
    const fs::path frames = folder / "frames";
    fs::create_directory(frames);
    make_picture(frames / "f_000001.png", 32, 24, "0xCC6633");
    for (int number = 2; number <= count; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%06d.png", number);
        std::ofstream(frames / name).close();
    }
    DriverClient driver;
    const json scanned = driver.send("scan_sequence", {{"paths", {frames.string()}}}).json;
    ASSERT_TRUE(scanned.contains("ok")) << scanned.dump();
    const json shot = scanned["ok"]["cells"][0];
    EXPECT_EQ(shot["end"], count);

    const fs::path output = folder / "many.mp4";
    json request = render_request({}, 25, 1, 32, 24, output);
    request["cells"] = json{shot};
    const RenderEvents events = render_to_end(driver, request);
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload, "The video has 5 of " + std::to_string(count) +
                                        " frames: the picture \"f_000002.png\" could not be read.");
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

} // namespace
} // namespace rs::test
