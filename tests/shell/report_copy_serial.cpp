// "Email it" in the application's page on a machine without a mail program, clicked with the
// real pointer under Xvfb: when the page says the report is on the clipboard, another program
// pastes it from there. Runs alone, since it needs the pointer and the display's clipboard.

#include <filesystem>
#include <memory>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "context/build_settings.h"
#include "shell/support/probe_client.h"
#include "shell/support/x_input.h"

namespace fs = std::filesystem;
using nlohmann::json;
using rs::test::data_dirs_without_applications;
using rs::test::ProbeProcess;
using rs::test::TempFolder;

namespace {

// Drops the line that names the moment a report was built.
std::string without_time(std::string report) {
    auto at = report.find("\nTime: ");
    if (at != std::string::npos) {
        report.erase(at, report.find('\n', at + 1) - at);
    }
    return report;
}

TEST(ReportCopyTest, EmailItWithoutAMailProgramLeavesTheReportOnTheClipboard) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
    TempFolder home;
    TempFolder mirror;
    g_setenv("XDG_DATA_DIRS", data_dirs_without_applications(mirror.path()).c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), TRUE);
    ProbeProcess probe(ProbeProcess::Pages::App, home.path());
    g_unsetenv("XDG_CONFIG_HOME");
    g_unsetenv("XDG_DATA_DIRS");
    ASSERT_TRUE(probe.request({{"op", "loaded"}}).has_value()) << "the page did not load";
    ASSERT_EQ(probe.eval(R"JS(
        for (let i = 0; i < 250 && document.getElementById('ver').textContent === ''; i++) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        return document.getElementById('ver').textContent;
    )JS"),
              "Version 0.6.0");
    // The opener asks the desktop for a mail program, which there is none of.
    ASSERT_TRUE(probe.request({{"op", "opener"}, {"record", false}}).has_value());
    probe.request({{"op", "move"}, {"x", 0}, {"y", 0}});

    rs::test::click_element(probe, "#report-bug");
    const std::string said = "Nothing happens — “twice”";
    probe.eval("for (let i = 0; i < 250 && !document.querySelector('.modal .fb-text'); i++) {"
               "  await new Promise((resolve) => setTimeout(resolve, 20)); }"
               "const area = document.querySelector('.modal .fb-text');"
               "area.value = " +
               json(said).dump() +
               ";"
               "area.dispatchEvent(new Event('input', { bubbles: true }));");
    rs::test::click_element(probe, ".modal .modal-btns .primary-sm");
    json shown = probe.eval(R"JS(
        for (let i = 0; i < 500 && !document.querySelector('.upd-banner'); i++) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        const banner = document.querySelector('.upd-banner span');
        return [banner ? banner.textContent : null, document.querySelectorAll('.modal').length];
    )JS");
    EXPECT_EQ(shown, json({"Couldn't open your email program. The report is on your clipboard; "
                           "send it to " +
                               std::string(rs::context::FEEDBACK) + ".",
                           0}));

    // Ctrl+V in another program pastes the whole report.
    std::string pasted = rs::test::clipboard_text();
    std::string report =
        probe.eval("return Feedback.build({type: 'bug', text: " + json(said).dump() +
                   ", errors: false, encoder: false, activity: false, names: false});");
    EXPECT_EQ(without_time(pasted), without_time(report));
    EXPECT_NE(pasted.find("\nTime: "), std::string::npos) << pasted;
}

} // namespace
