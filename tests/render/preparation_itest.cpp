// The render's preparation follows the frames that exist, not the span of numbers between
// them, with the real encoder through the command driver.

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::read_text;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Preparation, AHugeFrameSpanIsPreparedFromTheFramesThatExist) {
    TempFolder folder;
    const fs::path frames = folder / "frames";
    fs::create_directory(frames);
    // Two billion frame numbers: as many as a video can hold.
    make_pictures({{frames / "f_0000000001.png", 32, 24, "0xFF0000"},
                   {frames / "f_2000000000.png", 32, 24, "0x0000FF"}});
    const fs::path output = folder / "span.mp4";
    const SequenceInfo shot = sequence_shot(frames, "f_", 10, "png", 1, 2000000000, 1999999998);

    DriverClient driver;
    ASSERT_EQ(
        driver.send("start_render", {{"opts", render_request({shot}, 25, 1, 32, 24, output)}}).json,
        (json{{"cmd", "start_render"}, {"ok", nullptr}}));
    // The limits only keep a broken build from hanging here: the list is two entries long.
    const auto stage = driver.next_event(60s);
    ASSERT_TRUE(stage.has_value()) << "the preparation never ended";
    EXPECT_EQ(stage->json,
              (json{{"event", "render-stage"}, {"payload", "Making the video\u2026"}}));
    const auto progress = driver.next_event(60s);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->json.at("event"), "render-progress") << progress->line;
    EXPECT_EQ(progress->json.at("payload").at("total"), 2000000000u);

    const std::string as_picture = "option format_whitelist image2,png_pipe,jpeg_pipe,tiff_pipe\n"
                                   "option framerate 25/1\n";
    const std::string first =
        "file '" + (frames / "f_0000000001.png").string() + "'\n" + as_picture;
    const std::string last = "file '" + (frames / "f_2000000000.png").string() + "'\n" + as_picture;
    // 1,999,999,999 frames of 0.04 s.
    EXPECT_EQ(read_text(driver_render_folder(driver.pid()) / "gaps0.txt"),
              first + "duration 79999999.960000\n" + last + "duration 0.040000\n" + last);

    // The encoder gives up on a frame two billion frames on after a few frames, so the render may
    // end by itself, as a short video, before the cancel reaches it; either way nothing is left.
    driver.post("cancel_render");
    const RenderEvents events = split_events(driver.events_until_final(60s));
    if (events.final_event == "render-error") {
        const std::string text = events.final_payload;
        EXPECT_EQ(text.rfind("The video has ", 0), 0u) << text;
        EXPECT_NE(
            text.find(" of 2000000000 frames: a picture or clip could not be read to its end."),
            std::string::npos)
            << text;
    } else {
        EXPECT_EQ(events.final_event, "render-cancelled");
        EXPECT_EQ(events.final_payload, nullptr);
    }
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    EXPECT_FALSE(fs::exists(driver_render_folder(driver.pid())));
    EXPECT_TRUE(children_of(driver.pid()).empty());
    EXPECT_EQ(driver.finish(), 0);
}

} // namespace
} // namespace rs::test
