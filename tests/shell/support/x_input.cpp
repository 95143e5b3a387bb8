/*
 * Runs outside programs synchronously through GLib: xdotool to focus windows, press keys, type
 * text and click, and the build's clipboard-reader to read the clipboard. A nonzero result becomes
 * a non-fatal test failure. click_element combines the window's screen position from the probe
 * with the element's centre from the page.
 */
#include "shell/support/x_input.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace rs::test {

namespace {

// Runs a program to its end; its wait status and standard output.
int run(const std::vector<std::string>& args, std::string* out) {
    std::vector<char*> argv;
    // The copy supplies the mutable char pointers that g_spawn_sync needs.
    std::vector<std::string> copy = args;
    for (auto& arg : copy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int status = -1;
    gchar* text = nullptr;
    GError* error = nullptr;
    // SEARCH_PATH finds xdotool on PATH. Output is captured only when asked for, and standard
    // error goes to the test's own.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      out != nullptr ? &text : nullptr, nullptr, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    if (out != nullptr) {
        *out = text != nullptr ? text : "";
        g_free(text);
    }
    // This is the raw wait status; 0 means the program exited normally with code 0, which the
    // callers compare against.
    return status;
}

} // namespace

int run_program(const std::vector<std::string>& args) {
    return run(args, nullptr);
}

void focus_window(unsigned long window) {
    EXPECT_EQ(run_program({"xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
}

void press_keys(const std::vector<std::string>& keys) {
    // --clearmodifiers releases any held modifiers around the keys, so a held Ctrl does not change
    // them.
    std::vector<std::string> args = {"xdotool", "key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    EXPECT_EQ(run_program(args), 0);
}

void type_text(const std::string& text) {
    // A whole command of its own: xdotool takes every word after "type" as text to type.
    EXPECT_EQ(run_program({"xdotool", "type", "--delay", "30", text}), 0);
}

// The element's centre, relative to the page, plus the window's screen origin gives the screen
// point. For example, a window at (100, 50) and a box at x 10 and width 40 give x = 100 + 30 =
// 130.
void click_element(ProbeProcess& probe, const std::string& selector) {
    auto geometry = probe.request({{"op", "geometry"}});
    ASSERT_TRUE(geometry.has_value());
    auto middle =
        probe.eval("const box = document.querySelector(" + nlohmann::json(selector).dump() +
                   ").getBoundingClientRect();"
                   "return [Math.round(box.x + box.width / 2), "
                   "Math.round(box.y + box.height / 2)];");
    ASSERT_TRUE(middle.is_array()) << selector;
    int x = (*geometry)["value"]["x"].get<int>() + middle[0].get<int>();
    int y = (*geometry)["value"]["y"].get<int>() + middle[1].get<int>();
    // --sync waits until the pointer has arrived before clicking.
    EXPECT_EQ(run_program({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y),
                           "click", "1"}),
              0);
}

std::string clipboard_text() {
    std::string text;
    int status = run({std::string(REELSMITH_BUILD_DIR) + "/clipboard-reader"}, &text);
    // On failure this returns a placeholder text, so comparisons with the report fail visibly.
    return status == 0 ? text : "(no text)";
}

} // namespace rs::test
