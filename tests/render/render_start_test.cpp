/*
 * Tests the refusals of start_render and the effects of cancel_render on a RenderState. FakeApp
 * records anything sent to the application, and each refusal test checks that nothing was sent.
 * The refusal cases check the order of the checks: busy first, then frame rate, then an empty shot
 * list, then the encoder. They also check which of these reset the leftover cancel flag.
 */
#include <csignal>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/fake_app.h"
#include "discovery/encoder.h"
#include "render/render_paths.h"
#include "render/render_start.h"

using rs::discovery::find_encoder;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

// A request that would pass the rate and list checks: 25/1, 64x48 and one default SequenceInfo
// cell, with the output in the system temp folder.
RenderOptions one_shot_request() {
    RenderOptions opts;
    opts.fps_num = 25;
    opts.fps_den = 1;
    opts.out_width = 64;
    opts.out_height = 48;
    opts.output = (fs::temp_directory_path() / "never-written.mp4").string();
    opts.cells.push_back(SequenceInfo{});
    return opts;
}

// Start refusals never emit: anything the application is told in these tests is a fault.

TEST(StartRender, RefusalsInTheirOrder) {
    struct Case {
        const char* name;
        std::uint32_t fps_num;
        std::uint32_t fps_den;
        bool cells;
        const char* text;
    };
    // The first case is both rate-invalid and empty, and it gets the rate message, so the rate is
    // checked before the list.
    const Case cases[] = {
        {"rate before list", 0, 1, false, "Invalid frame rate."},
        {"zero denominator", 25, 0, true, "Invalid frame rate."},
        {"empty list", 25, 1, false, "There is nothing to render."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeApp app;
        RenderState state;
        // The flag is set beforehand so that the test can see it reset by start_render.
        state.cancel = true;
        RenderOptions opts = one_shot_request();
        opts.fps_num = c.fps_num;
        opts.fps_den = c.fps_den;
        if (!c.cells) {
            opts.cells.clear();
        }
        Status started = start_render(app, state, opts);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.text);
        EXPECT_FALSE(state.running);
        // A cancel left from an earlier render is forgotten by any start that gets this far.
        EXPECT_FALSE(state.cancel);
        EXPECT_TRUE(app.events().empty());
    }
}

TEST(StartRender, BusyRefusalChangesNothing) {
    test::FakeApp app;
    RenderState state;
    // The busy check comes before the reset: a refused start leaves running and cancel both true.
    state.running = true;
    state.cancel = true;
    Status started = start_render(app, state, one_shot_request());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "A render is already running.");
    EXPECT_TRUE(state.running);
    EXPECT_TRUE(state.cancel);
    EXPECT_TRUE(app.events().empty());
}

// There is no encoder beside this test program, so the start stops at the encoder check.
TEST(StartRender, MissingEncoderLeavesAnEmptyFreshFolder) {
    // This is the precondition for the rest: if an encoder is found, the test stops here.
    auto encoder = find_encoder();
    ASSERT_FALSE(encoder) << "an encoder lies beside the unit tests";

    const fs::path folder = render_temp_folder();
    // Stale contents are planted; after the refusal the folder still exists but is empty.
    fs::create_directories(folder / "s0");
    std::ofstream(folder / "graph.txt") << "left over";

    test::FakeApp app;
    RenderState state;
    Status started = start_render(app, state, one_shot_request());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), encoder.error());
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(app.events().empty());
    fs::remove_all(folder);

    // After a refusal the next start is judged afresh.
    Status again = start_render(app, state, one_shot_request());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), encoder.error());
    fs::remove_all(folder);
}

TEST(CancelRender, NothingRunningChangesNothing) {
    RenderState state;
    cancel_render(state);
    EXPECT_FALSE(state.cancel);
    EXPECT_FALSE(state.running);
}

// cancel_render kills the child with SIGKILL but keeps it in state.child and leaves running true;
// reaping is left to whoever waits on it.
TEST(CancelRender, EndsTheProcessInTheSlotAndLeavesItThere) {
    RenderState state;
    state.running = true;
    // Only the shell has a fixed place; it finds sleep on PATH and becomes it.
    auto sleeper = platform::ChildProcess::spawn(
        "/bin/sh", {"-c", "exec sleep 30"}, platform::Output::Discard, platform::Output::Discard);
    ASSERT_TRUE(sleeper) << sleeper.error();
    state.child = std::move(*sleeper);

    cancel_render(state);
    cancel_render(state); // twice is harmless

    EXPECT_TRUE(state.cancel);
    EXPECT_TRUE(state.running);
    ASSERT_TRUE(state.child.has_value());
    // wait reaps the killed sleeper, and its status reports the signal that ended it.
    const platform::ExitStatus status = state.child->wait();
    EXPECT_FALSE(status.success());
    EXPECT_EQ(status.signal, SIGKILL);
}

// With no child, only the cancel flag changes.
TEST(CancelRender, EmptySlotOnlySetsTheFlag) {
    RenderState state;
    state.running = true;
    cancel_render(state);
    EXPECT_TRUE(state.cancel);
    EXPECT_FALSE(state.child.has_value());
}

} // namespace
} // namespace rs::render
