#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "app/support/fake_app.h"
#include "discovery/thumbnails.h"
#include "platform/system.h"

namespace {

using rs::platform::ChildProcess;
using rs::platform::Output;

ChildProcess start_sleeper() {
    auto child =
        ChildProcess::spawn("/bin/sh", {"-c", "exec sleep 60"}, Output::Pipe, Output::Pipe);
    if (!child) {
        ADD_FAILURE() << child.error();
        std::abort();
    }
    return std::move(child.value());
}

class CloseRequest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(rs::thumbnail_folder()); }

    rs::test::FakeApp app;
    rs::RenderState state;
};

TEST(ThumbnailFolder, IsNamedWithTheProcessIdInTheTemporaryFolder) {
    EXPECT_EQ(rs::thumbnail_folder(),
              rs::platform::temp_dir() /
                  ("rlsmith-" + std::to_string(rs::platform::process_id()) + "-thumbs"));
}

TEST_F(CloseRequest, EndsTheEncoderInTheSlotRemovesThumbnailsAndExitsWithZero) {
    std::filesystem::create_directories(rs::thumbnail_folder() / "inner");
    std::ofstream(rs::thumbnail_folder() / "0.jpg") << "jpeg";
    std::ofstream(rs::thumbnail_folder() / "inner" / "1.jpg") << "jpeg";
    state.child.emplace(start_sleeper());
    int pid = state.child->pid();

    rs::on_close_requested(app, state);

    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(rs::thumbnail_folder()));
    // The process stays in the slot for its owner, who reaps it.
    std::lock_guard lock(state.child_mutex);
    ASSERT_TRUE(state.child.has_value());
    EXPECT_EQ(state.child->pid(), pid);
    auto status = state.child->wait();
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_FALSE(state.running.load());
    EXPECT_FALSE(state.cancel.load());
    EXPECT_TRUE(app.events().empty());
}

TEST_F(CloseRequest, WithNothingRunningAndNoFolderStillExits) {
    std::filesystem::remove_all(rs::thumbnail_folder());
    rs::on_close_requested(app, state);
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_FALSE(state.child.has_value());
}

TEST_F(CloseRequest, AProcessThatAlreadyEndedIsLeftAsItWas) {
    auto child = ChildProcess::spawn("/bin/sh", {"-c", "exit 3"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(child.has_value()) << child.error();
    state.child.emplace(std::move(child.value()));
    state.child->wait();

    rs::on_close_requested(app, state);
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_EQ(state.child->wait().code, 3);
}

TEST_F(CloseRequest, WaitsForTheLockWhileTheRenderReapsItsProcess) {
    // The render thread takes its process out and waits for it while holding the lock; the close
    // request gets the lock afterwards and finds the slot empty.
    state.child.emplace(start_sleeper());
    std::promise<void> locked;
    std::thread render([&] {
        std::lock_guard lock(state.child_mutex);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::optional<ChildProcess> taken = std::move(state.child);
        state.child.reset();
        (void)taken->terminate();
        taken->wait();
    });
    locked.get_future().wait();
    rs::on_close_requested(app, state);
    render.join();
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_FALSE(state.child.has_value());
}

TEST_F(CloseRequest, WaitsForARunningRenderToCleanUpBeforeTheExit) {
    // Stands in for the render thread: once its encoder has ended it removes its files and
    // clears `running`, which takes a while.
    const std::filesystem::path partial = rs::platform::temp_dir() / "close-request.partial";
    std::ofstream(partial) << "video";
    state.running.store(true);
    state.child.emplace(start_sleeper());
    rs::platform::PipeReader errors = state.child->take_stderr();
    std::thread render([&] {
        // As the render thread does: the end of the error output first, then the wait.
        (void)errors.read_all();
        {
            std::lock_guard lock(state.child_mutex);
            std::optional<ChildProcess> run = std::move(state.child);
            state.child.reset();
            run->wait();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::remove(partial);
        state.running.store(false);
    });

    rs::on_close_requested(app, state);
    // The exit is asked for only after the render's clean-up.
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(state.running.load());
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    // The render was asked to stop as a cancel asks it.
    EXPECT_TRUE(state.cancel.load());
    render.join();
}

TEST_F(CloseRequest, ARenderThatDoesNotEndDoesNotHoldTheExit) {
    state.running.store(true);
    rs::on_close_requested(app, state);
    EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
    EXPECT_TRUE(state.running.load());
    EXPECT_TRUE(state.cancel.load());
}

} // namespace
