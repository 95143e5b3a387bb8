// A real drop: a small drag-source window offers files, xdotool drags them onto the window.
// Runs alone, since it moves the pointer across the screen.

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
using rs::test::TempDir;

namespace {

class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
    }

    std::unique_ptr<ProbeProcess> start()
    {
        auto probe = std::make_unique<ProbeProcess>(ProbeProcess::Pages::Fixture, home.path());
        EXPECT_TRUE(probe->request({{"op", "loaded"}}).has_value()) << "the page did not load";
        return probe;
    }

    TempDir home;
};

// Runs a program to its end; its exit status.
int run_program(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      nullptr, nullptr, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    return status;
}

TEST_F(FileDropTest, RealFileDropArrivesAsEnterOverDropWithFullPaths)
{
    TempDir files;
    fs::path picture = files.path() / "shot été 1.png";
    fs::path folder = files.path() / "Ordner mit Ümläuten";
    std::ofstream(picture) << "not really a picture";
    fs::create_directories(folder);

    auto probe = start();
    // Away from the corner where other windows open, so nothing covers the target.
    probe->request({{"op", "move"}, {"x", 565}, {"y", 60}});
    auto geometry = probe->request({{"op", "geometry"}});
    ASSERT_TRUE(geometry.has_value());
    int x = (*geometry)["value"]["x"];
    int y = (*geometry)["value"]["y"];
    int width = (*geometry)["value"]["width"];
    int height = (*geometry)["value"]["height"];
    int source_x = x + width + 10;
    int source_y = 60;

    std::vector<std::string> args = {std::string(REELSMITH_BUILD_DIR) + "/drag-source",
                                     std::to_string(source_x), std::to_string(source_y),
                                     picture.string(), folder.string()};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    GPid source_pid = 0;
    int source_out = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                         G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                         &source_pid, nullptr, &source_out, nullptr, &error))
        << (error != nullptr ? error->message : "");
    char ready[16] = {};
    ASSERT_GT(read(source_out, ready, sizeof ready - 1), 0);
    EXPECT_STREQ(ready, "ready\n");

    std::vector<std::string> drag = {"xdotool", "mousemove", "--sync",
                                     std::to_string(source_x + 50),
                                     std::to_string(source_y + 50), "sleep", "0.3",
                                     "mousedown", "1", "sleep", "0.2"};
    // Enough small steps for GTK to start the drag and to notice the target.
    int from_x = source_x + 50;
    int from_y = source_y + 50;
    int to_x = x + width / 2;
    int to_y = y + height / 2;
    for (int step = 1; step <= 12; ++step) {
        drag.insert(drag.end(), {"mousemove", std::to_string(from_x + (to_x - from_x) * step / 12),
                                 std::to_string(from_y + (to_y - from_y) * step / 12), "sleep",
                                 "0.1"});
    }
    drag.insert(drag.end(), {"mousemove", std::to_string(to_x + 5), std::to_string(to_y + 5),
                             "sleep", "0.3", "mouseup", "1"});
    EXPECT_EQ(run_program(drag), 0);

    auto drops = probe->eval(R"JS(
        const start = Date.now();
        while (!window.drops.some((event) => event.type === 'drop') && Date.now() - start < 10000) {
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return window.drops;
    )JS");
    kill(source_pid, SIGTERM);
    waitpid(source_pid, nullptr, 0);
    close(source_out);

    ASSERT_TRUE(drops.is_array());
    ASSERT_GE(drops.size(), 3u) << drops;
    EXPECT_EQ(drops.front(), json({{"type", "enter"}, {"paths", json::array()}}));
    for (std::size_t i = 1; i + 1 < drops.size(); ++i) {
        EXPECT_EQ(drops[i], json({{"type", "over"}, {"paths", json::array()}})) << i;
    }
    EXPECT_EQ(drops.back(),
              json({{"type", "drop"}, {"paths", {picture.string(), folder.string()}}}));
    // The web view never navigated to a dropped file.
    EXPECT_EQ(probe->eval("return document.title"), "Window fixture");
}

} // namespace
