// The application's own page in the real window: the problem-report dialog hands its mail link to
// the shell's opener (the test build records it instead of starting a mail program), and the
// opener's refusals reach the page's error capture.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "context/build_settings.h"
#include "shell/support/probe_client.h"

using nlohmann::json;
using rs::test::ProbeProcess;
using rs::test::TempFolder;

namespace {

class ReportWindowTest : public ::testing::Test {
protected:
    // SetUp runs before each test and starts a fresh window-probe on the application's pages. It
    // then waits up to 250 polls of 20 ms, about five seconds, for the footer to show the version.
    // A fatal failure here makes gtest skip the test body, so the tests can use probe without
    // checking it.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
        probe = std::make_unique<ProbeProcess>(ProbeProcess::Pages::App, home.path());
        auto loaded = probe->request({{"op", "loaded"}});
        ASSERT_TRUE(loaded.has_value()) << "the page did not load";
        // The scripts have run once the version has reached the footer.
        auto version = probe->eval(R"JS(
            for (let i = 0; i < 250 && document.getElementById('ver').textContent === ''; i++) {
                await new Promise((resolve) => setTimeout(resolve, 20));
            }
            return [document.getElementById('ver').textContent, typeof Feedback];
        )JS");
        // Checking typeof Feedback as well shows that the report script has loaded before any test
        // clicks the report button.
        ASSERT_EQ(version, json({"Version 0.6.0", "object"}));
    }

    // Asks the probe for the addresses its recording opener has received so far. A missing answer
    // is a non-fatal failure and yields JSON null, so the caller's array checks fail instead of
    // reading garbage.
    json opened() {
        auto answer = probe->request({{"op", "opened"}});
        EXPECT_TRUE(answer.has_value());
        return answer.has_value() ? (*answer)["value"] : json();
    }

    // Declared before probe, so by C++ member order it is destroyed after it: the window-probe is
    // killed before its data home goes away.
    TempFolder home;
    std::unique_ptr<ProbeProcess> probe;
};

TEST_F(ReportWindowTest, EmailItHandsTheMailLinkToTheOpener) {
    // One eval drives the whole dialog: type a description with curly quotes and a dash, read the
    // preview, press the primary button, then poll until no modal is left. It returns the
    // preview's first line, the modal count and the banner text.
    auto shown = probe->eval(R"JS(
        document.getElementById('report-bug').click();
        const area = document.querySelector('.modal .fb-text');
        area.value = 'The preview froze — “again”';
        area.dispatchEvent(new Event('input', { bubbles: true }));
        const preview = document.querySelector('.modal .fb-prev').value;
        document.querySelector('.modal .modal-btns .primary-sm').click();
        for (let i = 0; i < 250 && document.querySelector('.modal'); i++) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        const banner = document.querySelector('.upd-banner span');
        return [preview.split('\n')[0], document.querySelectorAll('.modal').length,
                banner ? banner.textContent : null];
    )JS");
    EXPECT_EQ(shown, json({"=== REELSMITH REPORT ===", 0,
                           "Opening your email with the report filled in…"}));

    json urls = opened();
    ASSERT_TRUE(urls.is_array());
    ASSERT_EQ(urls.size(), 1u) << urls;
    const std::string url = urls[0].get<std::string>();
    const std::string head = "mailto:" + std::string(rs::context::FEEDBACK) + "?subject=";
    // rfind with position 0 only matches at the start, so a result of 0 means the address begins
    // with the mailto prefix and the subject query.
    ASSERT_EQ(url.rfind(head, 0), 0u) << url;

    // The page decodes the address. The body is split on CRLF, the end of the body must be the
    // typed text and the end marker, and the last test is true if any line feed lacks a carriage
    // return, so false means every line ends in CRLF.
    auto parts = probe->eval("const url = " + json(url).dump() + R"JS(;
        const m = /\?subject=([^&]*)&body=(.*)$/.exec(url);
        const body = decodeURIComponent(m[2]);
        return [decodeURIComponent(m[1]), body.split('\r\n').slice(0, 2),
                body.endsWith('\r\n--- What happened ---\r\nThe preview froze — “again”\r\n' +
                              '=== END REPORT ==='),
                body.includes('\r\nVersion: 0.6.0\r\n'), /[^\r]\n/.test(body)];
    )JS");
    EXPECT_EQ(parts, json({"[Reelsmith][Bug] v0.6.0 — The preview froze — “again”",
                           {"=== REELSMITH REPORT ===", "Type: Bug"},
                           true,
                           true,
                           false}));
}

TEST_F(ReportWindowTest, HelpOpensTheWebsiteAndARefusedAddressIsCaptured) {
    // After opening help, the page asks the opener for an address the window side refuses. The
    // loop waits for both the stored error list and the banner, because the refusal arrives
    // asynchronously.
    probe->eval(R"JS(
        document.getElementById('open-help').click();
        shell.opener.openUrl('https://example.com/');
        // The refusal comes back from the window's side; on a busy machine that takes a while.
        for (let i = 0; i < 250 && !(localStorage.getItem('rsm.errors') &&
                                     document.querySelector('.upd-banner span')); i++) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
    )JS");
    // Only the help address is recorded; the refused address never reaches the opener's record.
    EXPECT_EQ(opened(), json({std::string(rs::context::WEBSITE) + "/help/"}));

    auto captured = probe->eval(R"JS(
        const list = JSON.parse(localStorage.getItem('rsm.errors'));
        const banner = document.querySelector('.upd-banner span');
        return [list.map((e) => [e.msg, e.where, e.stack]), banner ? banner.textContent : null];
    )JS");
    // The refusal is captured as one unhandled rejection with empty location and stack, and the
    // banner shows the generic message.
    EXPECT_EQ(captured, json({{{"Unhandled promise rejection: Not allowed to open the address "
                                "https://example.com/",
                                "", ""}},
                              "Something went wrong."}));
}

} // namespace
