/*
 * Tests for RenderEcho, which stands between a render and the window. Each emit is forwarded to
 * the wrapped AppHandle. replay sends the running render's latest stage and progress again, so
 * that a newly loaded page can catch up. Window records what arrives, under a lock. The first test
 * steps through one render and checks what replay sends at each point. The second races replays
 * against a render thread that ends with a final event.
 */
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/render_echo.h"

namespace rs::app {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// What reaches the window, in order.
class Window : public AppHandle {
public:
    // Locked because the second test emits from the render thread while replay runs on the main
    // thread.
    void emit(std::string_view event, std::string payload) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), std::move(payload));
    }
    void request_exit(int code) override { exit_code = code; }

    // The list is swapped for an empty one, so each take returns only the events since the
    // previous take.
    Events take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

    // -1 means no exit has been requested.
    int exit_code = -1;

private:
    std::mutex m_mutex;
    Events m_events;
};

// Stage payloads are JSON strings, with their quotes.
const std::string STARTING = "\"Starting\xE2\x80\xA6\"";
const std::string PICTURE = "\"Preparing picture 2 of 3\xE2\x80\xA6\"";
const std::string MAKING = "\"Making the video\xE2\x80\xA6\"";

TEST(RenderEcho, PassesEveryEventOnAndRepeatsTheRunningRendersLatestStageAndProgress) {
    Window window;
    render::RenderState state;
    RenderEcho echo(window, state);

    // No render: nothing to tell a new page.
    echo.replay();
    EXPECT_EQ(window.take(), Events{});

    struct Step {
        const char* what;
        Events emitted;
        Events replayed;
    } steps[] = {
        {"started, nothing reported yet", {}, {{"render-stage", STARTING}}},
        {"preparing pictures",
         {{"render-stage", PICTURE}, {"burst", "{\"i\":1}"}},
         {{"render-stage", PICTURE}}},
        {"the final run's progress",
         {{"render-stage", MAKING},
          {"render-progress", "{\"frame\":3,\"total\":9}"},
          {"render-progress", "{\"frame\":4,\"total\":9}"}},
         {{"render-stage", MAKING}, {"render-progress", "{\"frame\":4,\"total\":9}"}}},
    };
    // replay repeats nothing unless state.running is true.
    state.running = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [event, payload] : step.emitted) {
            echo.emit(event, payload);
        }
        EXPECT_EQ(window.take(), step.emitted);
        echo.replay();
        EXPECT_EQ(window.take(), step.replayed);
    }

    // The end: passed on, and nothing is repeated after it, also not to the next render.
    state.running = false;
    echo.emit("render-done", "\"/v/film.mp4\"");
    EXPECT_EQ(window.take(), (Events{{"render-done", "\"/v/film.mp4\""}}));
    echo.replay();
    EXPECT_EQ(window.take(), Events{});
    // A new render replays from the starting stage; the earlier render's stage and progress are
    // not kept.
    state.running = true;
    echo.replay();
    EXPECT_EQ(window.take(), (Events{{"render-stage", STARTING}}));

    echo.request_exit(3);
    EXPECT_EQ(window.exit_code, 3);
}

// A render ends on its own thread while pages load: whatever the timing, nothing about the render
// reaches the window after its final event.
TEST(RenderEcho, NoReplayFollowsTheFinalEvent) {
    // 200 rounds give many different thread interleavings.
    for (int round = 0; round < 200; ++round) {
        Window window;
        render::RenderState state;
        RenderEcho echo(window, state);
        state.running = true;
        std::thread render([&] {
            echo.emit("render-stage", MAKING);
            for (int frame = 1; frame <= 20; ++frame) {
                echo.emit("render-progress",
                          "{\"frame\":" + std::to_string(frame) + ",\"total\":20}");
            }
            // running is cleared before the final event is emitted; a replay that starts between
            // these two steps must still not send anything after the final event.
            state.running = false;
            echo.emit("render-cancelled", "null");
        });
        for (int load = 0; load < 50; ++load) {
            echo.replay();
        }
        render.join();
        const Events events = window.take();
        ASSERT_FALSE(events.empty());
        // Whatever the timing, the final event must be the last thing the window received.
        EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"render-cancelled", "null"}))
            << "round " << round;
    }
}

} // namespace
} // namespace rs::app
