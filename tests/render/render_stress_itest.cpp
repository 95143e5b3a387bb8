// Many renders started and cancelled at random moments: every one ends with exactly one final
// event and leaves no encoder, temporary folder or partial file behind.

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// REELSMITH_RENDER_STRESS sets the number of renders (200 for the full run).
int render_count() {
    // atoi gives 0 for text that is not a number, which runs no renders; an unset variable gives
    // 12.
    const char* value = std::getenv("REELSMITH_RENDER_STRESS");
    return value != nullptr ? std::atoi(value) : 12;
}

TEST(RenderStress, RandomCancelsAlwaysEndOnce) {
    TempFolder folder;
    const fs::path dir = folder.path() / "seq";
    fs::create_directory(dir);
    // Frames 1–6 and 8 are made, so frame 7 is a gap in the shot that runs from 1 to 8.
    make_sequence(dir, "f%d.png", 1, 6, 32, 24, "0x336699");
    make_sequence(dir, "f%d.png", 8, 1, 32, 24, "0x663399");
    std::vector<fs::path> pictures;
    for (int i = 1; i <= 3; ++i) {
        pictures.push_back(folder.path() / ("p" + std::to_string(i) + ".jpg"));
    }
    make_pictures({{pictures[0], 40, 30, "0x996633"},
                   {pictures[1], 20, 30, "0x339966"},
                   {pictures[2], 40, 10, "0x663399"}});
    const fs::path clip = folder.path() / "clip.mp4";
    make_clip(clip, 32, 24, "25", 0.4, true);

    // Four shot lists: a plain sequence, a sequence with a gap, a slideshow, and a slideshow
    // followed by a clip.
    const std::vector<std::vector<SequenceInfo>> shot_lists = {
        {sequence_shot(dir, "f", 1, "png", 1, 6, 0)},
        {sequence_shot(dir, "f", 1, "png", 1, 8, 1)},
        {slideshow_shot(pictures, 0.1)},
        {slideshow_shot(pictures, 0.1), clip_shot(clip, 25, 1, 0.4, true)},
    };

    // A fixed seed gives the same picks on every run, so a failing render can be repeated.
    std::mt19937 random(20261216);
    DriverClient driver;
    const int renders = render_count();
    int done = 0;
    int cancelled = 0;
    for (int n = 0; n < renders; ++n) {
        SCOPED_TRACE("render " + std::to_string(n));
        // Three draws per render, in this order: the shot list, a delay of 0–399 ms and whether to
        // cancel, which is 4 chances in 5.
        const auto& shots = shot_lists[random() % shot_lists.size()];
        const fs::path output = folder.path() / ("out" + std::to_string(n) + ".mp4");
        const int delay_ms = static_cast<int>(random() % 400);
        const bool cancel = random() % 5 != 0;

        // The start reply must be exactly an ok with null, so the render runs and its outcome
        // arrives only as events.
        ASSERT_EQ(
            driver.send("start_render", {{"opts", render_request(shots, 25, 1, 32, 24, output)}})
                .json,
            (json{{"cmd", "start_render"}, {"ok", nullptr}}));
        if (cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            driver.post("cancel_render");
        }
        // A render that sends no final event within 60 s fails here.
        const RenderEvents events = split_events(driver.events_until_final(60s));
        // A cancel can arrive after the render has finished, so done is accepted whether or not a
        // cancel was sent.
        if (events.final_event == "render-done") {
            ++done;
            EXPECT_TRUE(fs::exists(output));
        } else {
            ASSERT_EQ(events.final_event, "render-cancelled") << events.final_payload.dump();
            ++cancelled;
            // A cancelled ending is accepted only when this loop posted a cancel.
            EXPECT_TRUE(cancel);
            EXPECT_FALSE(fs::exists(output));
            // "" while pictures are prepared, null once the final run was reached.
            const bool final_run =
                !events.stages.empty() && events.stages.back() == "Making the video\u2026";
            EXPECT_EQ(events.final_payload, final_run ? json(nullptr) : json(""));
        }
        // After every ending, cancelled or not, no partial file, scratch folder or child process
        // of the driver may remain.
        EXPECT_FALSE(fs::exists(output.string() + ".partial"));
        EXPECT_FALSE(fs::exists(driver_render_folder(driver.pid())));
        EXPECT_TRUE(children_of(driver.pid()).empty());
        // Stops at the first fatal failure, including one raised in a called helper, instead of
        // starting more renders.
        if (HasFatalFailure()) {
            return;
        }
    }
    // The driver must exit with status 0 after all renders.
    EXPECT_EQ(driver.finish(), 0);
    // Every render ended as exactly one of done or cancelled.
    EXPECT_EQ(done + cancelled, renders);
    std::printf("renders: %d done, %d cancelled\n", done, cancelled);
}

} // namespace
} // namespace rs::test
