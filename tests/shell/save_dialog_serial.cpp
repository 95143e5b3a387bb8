// The save dialog driven with real keys under Xvfb: whatever name the person types, a file that
// exists is chosen only after the question "A file named … already exists". Runs alone, since it
// needs the display's keyboard focus.

#include <filesystem>
#include <fstream>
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

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
        // The question is GTK's own text, in the language of the locale; the test reads English.
        g_setenv("LC_ALL", "C.UTF-8", TRUE);
        probe = std::make_unique<ProbeProcess>(ProbeProcess::Pages::Fixture, home.path());
        g_unsetenv("LC_ALL");
        ASSERT_TRUE(probe->request({{"op", "loaded"}}).has_value()) << "the page did not load";
        std::ofstream(folder / "existing.mp4") << "the person's video";
        std::ofstream(folder / "clip.mov.mp4") << "another video";
    }

    // Opens the save dialog as "Change…" does, starting at video.mp4 in the folder.
    void open_dialog() {
        probe->eval("window.saved = null; shell.dialog.save({defaultPath: " +
                    json((folder / "video.mp4").string()).dump() +
                    ", filters: [{name: 'MP4 video', extensions: ['mp4']}]}).then("
                    "(path) => { window.saved = ['chosen', path]; },"
                    "(reason) => { window.saved = ['failed', reason]; });");
    }

    // The one shown window of a kind, or null; a chooser once it shows its folder.
    json shown(const std::string& kind) {
        for (int attempt = 0; attempt < 400; ++attempt) {
            for (const auto& dialog : dialogs()) {
                if (dialog["kind"] == kind && (kind != "file" || dialog["folder"] != "")) {
                    return dialog;
                }
            }
            g_usleep(50000);
        }
        ADD_FAILURE() << "no " << kind << " dialog is shown";
        return nullptr;
    }

    // What the dialog answered the page, once it has.
    json answer() {
        return probe->eval("for (let i = 0; i < 500 && window.saved === null; i++) {"
                           "  await new Promise((resolve) => setTimeout(resolve, 20)); }"
                           "return window.saved;");
    }

    json dialogs() {
        auto listed = probe->request({{"op", "dialogs"}});
        return listed.has_value() ? (*listed)["value"] : json();
    }

    TempFolder home;
    TempFolder folder;
    std::unique_ptr<ProbeProcess> probe;
};

// One step of the person: typing a name into the chooser and pressing Enter, or answering the
// question about a file with "Replace" (Enter, its default) or by closing it (Escape).
enum class Step { Type, Replace, Keep };

TEST_F(SaveDialogTest, AnExistingFileIsChosenOnlyAfterTheQuestionWhateverIsTyped) {
    const std::string where = folder.path().filename().string();
    struct Case {
        const char* what;
        std::vector<std::pair<Step, std::string>> steps;
        std::string chosen;
    } cases[] = {
        {"a name without the extension",
         {{Step::Type, "existing"}, {Step::Replace, "existing.mp4"}},
         "existing.mp4"},
        {"the name with the extension",
         {{Step::Type, "existing.mp4"}, {Step::Replace, "existing.mp4"}},
         "existing.mp4"},
        {"a name that gains the extension, kept, then a new one",
         {{Step::Type, "clip.mov"}, {Step::Keep, "clip.mov.mp4"}, {Step::Type, "fresh"}},
         "fresh.mp4"},
        {"a new name without the extension", {{Step::Type, "fresh"}}, "fresh.mp4"},
        {"a new name with the extension in capitals", {{Step::Type, "Loud.MP4"}}, "Loud.MP4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_dialog();
        std::string typed;
        for (const auto& [step, text] : c.steps) {
            if (step == Step::Type) {
                json chooser = shown("file");
                ASSERT_TRUE(chooser.is_object());
                EXPECT_EQ(chooser["folder"], folder.path().string());
                // The person's name replaces the whole of the suggested one.
                rs::test::focus_window(chooser["xid"].get<unsigned long>());
                rs::test::press_keys({"ctrl+a"});
                rs::test::type_text(text);
                rs::test::press_keys({"Return"});
                typed = text;
                continue;
            }
            json question = shown("question");
            ASSERT_TRUE(question.is_object());
            EXPECT_EQ(question["text"],
                      "A file named “" + text + "” already exists.  Do you want to replace it?");
            EXPECT_EQ(question["detail"], "The file already exists in “" + where +
                                              "”.  Replacing it will overwrite its contents.");
            EXPECT_EQ(probe->eval("return window.saved"), nullptr) << "answered before asking";
            rs::test::focus_window(question["xid"].get<unsigned long>());
            rs::test::press_keys({step == Step::Replace ? "Return" : "Escape"});
            if (step == Step::Keep) {
                // The chooser comes back with the name as it was typed.
                json again = shown("file");
                ASSERT_TRUE(again.is_object());
                EXPECT_EQ(again["name"], typed);
                EXPECT_EQ(again["folder"], folder.path().string());
            }
        }
        EXPECT_EQ(answer(), json({"chosen", (folder.path() / c.chosen).string()}));
        EXPECT_EQ(dialogs(), json::array());
    }
}

TEST_F(SaveDialogTest, EscapeInTheChooserChoosesNothing) {
    open_dialog();
    json chooser = shown("file");
    ASSERT_TRUE(chooser.is_object());
    EXPECT_EQ(chooser["name"], "video.mp4");
    rs::test::focus_window(chooser["xid"].get<unsigned long>());
    rs::test::press_keys({"Escape"});
    EXPECT_EQ(answer(), json({"chosen", nullptr}));
}

} // namespace
