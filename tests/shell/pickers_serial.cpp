// The application's open and save dialogs driven with real keys under Xvfb: each opens in a real
// folder (the home folder at first, then the folder of the last choice) under a title that names
// its task, and a folder's path typed after Ctrl+L is chosen with Enter. Runs alone, since it
// needs the display's keyboard focus.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/support/probe_client.h"
#include "shell/support/x_input.h"

namespace fs = std::filesystem;
using nlohmann::json;
using rs::test::ProbeProcess;
using rs::test::TempFolder;

namespace {

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
        // Frames as a person keeps them, somewhere other than the home folder.
        fs::create_directories(media / "Frames");
        const std::string pattern = (media / "Frames" / "frame_%04d.png").string();
        ASSERT_EQ(rs::test::run_program({std::string(REELSMITH_BUILD_DIR) + "/ffmpeg",
                                         "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "testsrc2=size=64x48:rate=24", "-frames:v", "3", pattern}),
                  0);
        // The window's home folder is the test's own.
        const char* home_before = g_getenv("HOME");
        saved_home = home_before != nullptr ? home_before : "";
        g_setenv("HOME", home.path().c_str(), TRUE);
        probe = std::make_unique<ProbeProcess>(ProbeProcess::Pages::App, data.path());
        g_setenv("HOME", saved_home.c_str(), TRUE);
        ASSERT_TRUE(probe->request({{"op", "loaded"}}).has_value()) << "the page did not load";
    }

    // The shown file dialog once it shows its folder, or null.
    json chooser() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            auto listed = probe->request({{"op", "dialogs"}});
            if (listed.has_value()) {
                for (const auto& dialog : (*listed)["value"]) {
                    if (dialog["kind"] == "file" && dialog["folder"] != "") {
                        return dialog;
                    }
                }
            }
            g_usleep(50000);
        }
        ADD_FAILURE() << "no file dialog is shown";
        return nullptr;
    }

    // Waits until no dialog is shown.
    void closed() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            auto listed = probe->request({{"op", "dialogs"}});
            if (listed.has_value() && (*listed)["value"].empty()) {
                return;
            }
            g_usleep(50000);
        }
        ADD_FAILURE() << "a dialog is still shown";
    }

    json wait_for(const std::string& expression, int seconds) {
        return probe->eval("const until = Date.now() + " + std::to_string(seconds * 1000) +
                           ";\nlet value = (" + expression +
                           ");\nwhile (!value && Date.now() < until) {\n"
                           "    await new Promise((resolve) => setTimeout(resolve, 25));\n"
                           "    value = (" +
                           expression + ");\n}\nreturn value;");
    }

    TempFolder home;
    TempFolder data;
    TempFolder media;
    std::string saved_home;
    std::unique_ptr<ProbeProcess> probe;
};

TEST_F(PickerTest, FoldersByKeyboardAndWhereEachDialogOpens) {
    // "Choose folders…" opens in the home folder, where a typed path works.
    probe->eval("document.getElementById('pick-folder').click();");
    json dialog = chooser();
    ASSERT_TRUE(dialog.is_object());
    EXPECT_EQ(dialog["title"], "Choose folders of pictures or frames");
    EXPECT_EQ(dialog["folder"], home.path().string());
    rs::test::focus_window(dialog["xid"].get<unsigned long>());
    rs::test::press_keys({"ctrl+l"});
    rs::test::type_text((media / "Frames").string());
    rs::test::press_keys({"Return"});
    closed();
    ASSERT_EQ(wait_for("document.body.dataset.view === 'ready' && "
                       "document.querySelector('#shots li.shot .name').textContent",
                       20),
              "frame_####.png");

    // The others open where that folder lies, each under its own title; Escape chooses nothing.
    struct Case {
        const char* button;
        const char* title;
        std::string folder;
    } cases[] = {
        {"add-folder", "Choose folders of pictures or frames", media.path().string()},
        {"add-files", "Choose pictures or videos", media.path().string()},
        {"add-audio", "Choose a soundtrack", media.path().string()},
        // The save dialog starts at the output path's folder.
        {"change-output", "Save the video as", (media / "Frames").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        probe->eval("document.getElementById('" + std::string(c.button) + "').click();");
        json shown = chooser();
        ASSERT_TRUE(shown.is_object());
        EXPECT_EQ(shown["title"], c.title);
        EXPECT_EQ(shown["folder"], c.folder);
        rs::test::focus_window(shown["xid"].get<unsigned long>());
        rs::test::press_keys({"Escape"});
        closed();
    }
    EXPECT_EQ(probe->eval("return [document.querySelectorAll('#shots li.shot').length, audio]"),
              json({1, nullptr}));
}

} // namespace
