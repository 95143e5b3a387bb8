/*
 * Tests on_close_requested and the thumbnail folder's name. A close must kill the encoder held in
 * the state's child slot while leaving it in the slot, remove thumbnails, request exit code 0 and
 * set the cancel flag for a render still running. CloseDuringRender runs a real render through
 * start_render. It checks that the exit request comes only after that render has cleaned up and
 * reported its cancellation, and that the close waits for the slot's lock.
 */
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "common/fake_app.h"
#include "common/temp_folder.h"
#include "discovery/thumbnails.h"
#include "platform/system.h"
#include "render/render_paths.h"
#include "render/render_start.h"

namespace {

using rs::platform::ChildProcess;
using rs::platform::Output;

ChildProcess start_sleeper() {
    // exec makes sleep replace the shell, so the pid in the slot belongs to the sleeping process
    // itself.
    auto child =
        ChildProcess::spawn("/bin/sh", {"-c", "exec sleep 60"}, Output::Pipe, Output::Pipe);
    if (!child) {
        ADD_FAILURE() << child.error();
        // A ChildProcess must be returned, so a failed spawn ends the test program.
        std::abort();
    }
    return std::move(child.value());
}

class CloseRequest : public ::testing::Test {
protected:
    // Runs after every test, so thumbnails are removed even when an expectation fails.
    void TearDown() override { std::filesystem::remove_all(rs::discovery::thumbnail_folder()); }

    rs::test::FakeApp app;
    rs::render::RenderState state;
};

TEST(ThumbnailFolder, IsNamedWithTheProcessIdInTheTemporaryFolder) {
    EXPECT_EQ(rs::discovery::thumbnail_folder(),
              rs::platform::temp_dir() /
                  ("rlsmith-" + std::to_string(rs::platform::process_id()) + "-thumbs"));
}

TEST_F(CloseRequest, EndsTheEncoderInTheSlotRemovesThumbnailsAndExitsWithZero) {
    // The nested folder shows that the removal reaches inner folders.
    std::filesystem::create_directories(rs::discovery::thumbnail_folder() / "inner");
    std::ofstream(rs::discovery::thumbnail_folder() / "0.jpg") << "jpeg";
    std::ofstream(rs::discovery::thumbnail_folder() / "inner" / "1.jpg") << "jpeg";
    state.child.emplace(start_sleeper());
    int pid = state.child->pid();

    rs::app::on_close_requested(app, state);

    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(rs::discovery::thumbnail_folder()));
    // The process stays in the slot for its owner, who reaps it.
    std::lock_guard lock(state.child_mutex);
    ASSERT_TRUE(state.child.has_value());
    EXPECT_EQ(state.child->pid(), pid);
    // Waiting reaps the process; a signal instead of an exit shows that the close killed it.
    auto status = state.child->wait();
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_FALSE(state.running.load());
    EXPECT_FALSE(state.cancel.load());
    EXPECT_TRUE(app.events().empty());
}

TEST_F(CloseRequest, WithNothingRunningAndNoFolderStillExits) {
    // Removed first, so the close meets no folder at all.
    std::filesystem::remove_all(rs::discovery::thumbnail_folder());
    rs::app::on_close_requested(app, state);
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_FALSE(state.child.has_value());
}

TEST_F(CloseRequest, AProcessThatAlreadyEndedIsLeftAsItWas) {
    auto child = ChildProcess::spawn("/bin/sh", {"-c", "exit 3"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(child.has_value()) << child.error();
    state.child.emplace(std::move(child.value()));
    // The process is reaped before the close, so there is nothing left running to end.
    state.child->wait();

    rs::app::on_close_requested(app, state);
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    // A second wait is expected to still report exit code 3, so the close changed nothing.
    EXPECT_EQ(state.child->wait().code, 3);
}

TEST_F(CloseRequest, ARenderThatDoesNotEndDoesNotHoldTheExit) {
    // running is set but no child is in the slot: the close sets cancel and does not wait for
    // running to clear.
    state.running.store(true);
    rs::app::on_close_requested(app, state);
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_TRUE(state.running.load());
    EXPECT_TRUE(state.cancel.load());
}

// A real render, started by start_render and run by its own thread, with the stand-in beside
// this program as its encoder: it reports one frame and runs until it is ended, and its outputs
// stay open for a second from its start, so the render cleans up only then.
class CloseDuringRender : public ::testing::Test {
protected:
    void SetUp() override {
        rs::records::SequenceInfo shot;
        // The stand-in reads nothing, so the frames need not exist.
        shot.dir = (m_output_folder / "frames").string();
        shot.prefix = "f";
        shot.pad = 1;
        shot.ext = "png";
        shot.start = 1;
        shot.end = 10;
        shot.count = 10;
        shot.mode = rs::records::ShotKind::Sequence;
        rs::records::RenderOptions options;
        options.cells = {shot};
        options.fps_num = 25;
        options.fps_den = 1;
        options.crf = 20;
        options.out_width = 32;
        options.out_height = 24;
        options.output = (m_output_folder / "out.mp4").string();

        rs::Status started = rs::render::start_render(m_app, m_state, options);
        ASSERT_TRUE(started) << started.error();
        m_started = true;
        // Once the frame is reported (after the stage), the encoder sits in the slot and runs.
        ASSERT_TRUE(wait_for_events(2)) << "the encoder never reported its frame";
    }

    void TearDown() override {
        // The render thread holds the handle and the state until its final event.
        if (m_started) {
            EXPECT_TRUE(wait_for_events(3)) << "the render never ended";
        }
        std::filesystem::remove_all(rs::discovery::thumbnail_folder());
    }

    bool wait_for_events(std::size_t count) {
        // Polls every 10 ms for up to 30 s; false means the count never arrived.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_app.events().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // What the render has left in the output's folder and its own temporary folder.
    void expect_cleaned_up() {
        EXPECT_FALSE(std::filesystem::exists(rs::render::render_temp_folder()));
        // The frames folder is never created, so an empty output folder means no partial out.mp4
        // remains.
        EXPECT_TRUE(std::filesystem::is_empty(m_output_folder.path()))
            << "the partial file is left behind";
        EXPECT_FALSE(m_state.running.load());
    }

    void expect_cancelled() {
        ASSERT_TRUE(wait_for_events(3));
        using Events = std::vector<std::pair<std::string, std::string>>;
        // Stage, then one progress report for frame 1 of 10, then the cancellation, and nothing
        // else.
        EXPECT_EQ(m_app.events(), (Events{{"render-stage", "\"Making the video\u2026\""},
                                          {"render-progress", R"({"frame":1,"total":10})"},
                                          {"render-cancelled", "null"}}));
        // The cancel flag is cleared again once the render has reported its cancellation.
        EXPECT_FALSE(m_state.cancel.load());
    }

    rs::test::TempFolder m_output_folder;
    rs::test::FakeApp m_app;
    rs::render::RenderState m_state;
    bool m_started = false;
};

TEST_F(CloseDuringRender, AsksForTheExitOnlyAfterTheRenderHasCleanedUp) {
    // The results are checked right after the call with no waiting, so on_close_requested must
    // return only after the render has cleaned up.
    rs::app::on_close_requested(m_app, m_state);

    EXPECT_EQ(m_app.exit_codes(), std::vector<int>{0});
    expect_cleaned_up();
    expect_cancelled();
}

TEST_F(CloseDuringRender, LeavesTheEncoderAloneWhileTheSlotIsHeld) {
    std::future<void> closed;
    {
        // Holding the slot's lock keeps the close from reaching the encoder.
        std::unique_lock slot(m_state.child_mutex);
        ASSERT_TRUE(m_state.child.has_value());
        closed =
            std::async(std::launch::async, [this] { rs::app::on_close_requested(m_app, m_state); });
        // After 300 ms the close is still blocked on the lock.
        EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        EXPECT_FALSE(m_state.child->wait_for(std::chrono::milliseconds(0)).has_value())
            << "the encoder was ended while the slot's lock was held";
    }
    // Leaving the scope released the lock; get waits for the close to finish.
    closed.get();

    EXPECT_EQ(m_app.exit_codes(), std::vector<int>{0});
    expect_cleaned_up();
    expect_cancelled();
}

} // namespace
