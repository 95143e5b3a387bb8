// A real drop: a small drag-source window offers files, xdotool drags them onto the window, with
// the fixture page and with the application's page. Runs alone, since it moves the pointer across
// the screen.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/support/probe_client.h"

namespace fs = std::filesystem;
using nlohmann::json;
using rs::test::ProbeProcess;
using rs::test::TempFolder;

namespace {

class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own home folder, handed to every probe process it starts; with no X
        // display set, the test stops here before any window is opened.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
    }

    // A failed load is recorded, but the probe is still returned, so the test goes on and fails
    // later at its own checks.
    std::unique_ptr<ProbeProcess> start(ProbeProcess::Pages pages = ProbeProcess::Pages::Fixture) {
        auto probe = std::make_unique<ProbeProcess>(pages, home.path());
        EXPECT_TRUE(probe->request({{"op", "loaded"}}).has_value()) << "the page did not load";
        return probe;
    }

    TempFolder home;
};

// Runs a program to its end; its exit status.
int run_program(std::vector<std::string> args) {
    // argv points into the strings of `args`, which is taken by value so `data()` gives writable
    // buffers that live until the spawn returns; the list ends with the null terminator
    // g_spawn_sync needs.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int status = -1;
    GError* error = nullptr;
    // G_SPAWN_SEARCH_PATH lets a bare name such as xdotool be found on PATH; output is not
    // captured, and `status` is the wait status, so 0 means a normal exit with code 0.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        // A program that could not be started answers -1, which also fails every comparison
        // against 0.
        return -1;
    }
    return status;
}

// The drag-source window, kept open until the drop has been read.
struct DragSource {
    // pid stays 0 and out -1 until the spawn fills them, so the destructor only ends or closes
    // what was really started.
    GPid pid = 0;
    int out = -1;
    ~DragSource() {
        if (pid > 0) {
            // G_SPAWN_DO_NOT_REAP_CHILD leaves reaping to this waitpid, which waits for the window
            // to exit after SIGTERM.
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) {
            close(out);
        }
    }
};

// Drags `paths` from a drag-source window onto the middle of the probe's window with xdotool,
// as a person would.
void drag_onto(ProbeProcess& probe, const std::vector<fs::path>& paths, DragSource& source) {
    // Away from the corner where other windows open, so nothing covers the target.
    probe.request({{"op", "move"}, {"x", 565}, {"y", 60}});
    auto geometry = probe.request({{"op", "geometry"}});
    ASSERT_TRUE(geometry.has_value());
    int x = (*geometry)["value"]["x"];
    int y = (*geometry)["value"]["y"];
    int width = (*geometry)["value"]["width"];
    int height = (*geometry)["value"]["height"];
    // The source opens 10 pixels right of the probe window, at a fixed top; if geometry reports x
    // 565 and width 400, it is asked to open at 975, 60.
    int source_x = x + width + 10;
    int source_y = 60;

    std::vector<std::string> args = {std::string(REELSMITH_BUILD_DIR) + "/drag-source",
                                     std::to_string(source_x), std::to_string(source_y)};
    for (const auto& path : paths) {
        args.push_back(path.string());
    }
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Only the child's standard output is piped, into source.out; the source writes a line once it
    // is up, and the drag must not begin before that.
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                         nullptr, nullptr, &source.pid, nullptr, &source.out,
                                         nullptr, &error))
        << (error != nullptr ? error->message : "");
    // The buffer is zero-filled and the read leaves one byte spare, so it stays a terminated
    // string for the comparison.
    char ready[16] = {};
    ASSERT_GT(read(source.out, ready, sizeof ready - 1), 0);
    EXPECT_STREQ(ready, "ready\n");

    // One xdotool run chains every command: press the button 50 pixels inside the source window,
    // with pauses so the press registers before any move.
    std::vector<std::string> drag = {"xdotool",
                                     "mousemove",
                                     "--sync",
                                     std::to_string(source_x + 50),
                                     std::to_string(source_y + 50),
                                     "sleep",
                                     "0.3",
                                     "mousedown",
                                     "1",
                                     "sleep",
                                     "0.2"};
    // Enough small steps for GTK to start the drag and to notice the target.
    int from_x = source_x + 50;
    int from_y = source_y + 50;
    int to_x = x + width / 2;
    int to_y = y + height / 2;
    // Step 12 lands exactly on the target's centre; from x 1025 to 765 the first step goes to 1025
    // + (-260) * 1 / 12 = 1004 with integer division.
    for (int step = 1; step <= 12; ++step) {
        drag.insert(drag.end(),
                    {"mousemove", std::to_string(from_x + (to_x - from_x) * step / 12),
                     std::to_string(from_y + (to_y - from_y) * step / 12), "sleep", "0.1"});
    }
    // A last move 5 pixels past the centre, a pause, then the release that makes the drop.
    drag.insert(drag.end(), {"mousemove", std::to_string(to_x + 5), std::to_string(to_y + 5),
                             "sleep", "0.3", "mouseup", "1"});
    EXPECT_EQ(run_program(drag), 0);
}

TEST_F(FileDropTest, RealFileDropArrivesAsEnterOverDropWithFullPaths) {
    TempFolder files;
    // A space and accented letters in the names check that paths arrive unchanged.
    fs::path picture = files.path() / "shot été 1.png";
    fs::path folder = files.path() / "Ordner mit Ümläuten";
    std::ofstream(picture) << "not really a picture";
    fs::create_directories(folder);

    auto probe = start();
    DragSource source;
    ASSERT_NO_FATAL_FAILURE(drag_onto(*probe, {picture, folder}, source));

    // Polls window.drops every 50 ms until it holds a drop or 10 s have passed, then returns the
    // whole list.
    auto drops = probe->eval(R"JS(
        const start = Date.now();
        while (!window.drops.some((event) => event.type === 'drop') && Date.now() - start < 10000) {
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return window.drops;
    )JS");

    ASSERT_TRUE(drops.is_array());
    ASSERT_GE(drops.size(), 3u) << drops;
    // Only the final drop carries paths; the enter and every over in between carry an empty list.
    EXPECT_EQ(drops.front(), json({{"type", "enter"}, {"paths", json::array()}}));
    for (std::size_t i = 1; i + 1 < drops.size(); ++i) {
        EXPECT_EQ(drops[i], json({{"type", "over"}, {"paths", json::array()}})) << i;
    }
    EXPECT_EQ(drops.back(),
              json({{"type", "drop"}, {"paths", {picture.string(), folder.string()}}}));
    // The web view never navigated to a dropped file.
    EXPECT_EQ(probe->eval("return document.title"), "Window fixture");
}

TEST_F(FileDropTest, RealDropOfFramesAndAClipOntoTheApplicationShowsRowsWithThumbnails) {
    TempFolder files;
    fs::path frames = files.path() / "Frames";
    fs::path clip = files.path() / "clip.mp4";
    fs::create_directories(frames);
    const std::string encoder = std::string(REELSMITH_BUILD_DIR) + "/ffmpeg";
    // Twelve 160 × 120 test frames numbered with %03d, which the page shows as a single row named
    // frame_###.png.
    ASSERT_EQ(run_program({encoder, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=160x120:rate=24", "-frames:v", "12",
                           (frames / "frame_%03d.png").string()}),
              0);
    ASSERT_EQ(run_program({encoder, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=160x120:rate=24:duration=1", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", clip.string()}),
              0);

    auto probe = start(ProbeProcess::Pages::App);
    DragSource source;
    ASSERT_NO_FATAL_FAILURE(drag_onto(*probe, {frames, clip}, source));

    // Waits up to 20 s for exactly two rows whose thumbnails have finished loading with a non-zero
    // width, then reports the view and each row's name and thumbnail state.
    auto rows = probe->eval(R"JS(
        const loaded = () => {
            const rows = [...document.querySelectorAll('#shots li.shot')];
            return rows.length === 2 && rows.every((row) => {
                const img = row.querySelector('img.thumb');
                return img && img.complete && img.naturalWidth > 0;
            });
        };
        const start = Date.now();
        while (!loaded() && Date.now() - start < 20000) {
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return [document.body.dataset.view,
                [...document.querySelectorAll('#shots li.shot')].map((row) =>
                    [row.querySelector('.name').textContent,
                     row.querySelector('img.thumb').naturalWidth > 0])];
    )JS");
    // The clip's row comes before the frames' row.
    EXPECT_EQ(rows, json::array({"ready", json::array({json::array({"clip.mp4", true}),
                                                       json::array({"frame_###.png", true})})}));
}

} // namespace
