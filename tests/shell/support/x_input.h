#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/support/probe_client.h"

namespace rs::test {

// Runs a program found on PATH to its end; its wait status, or -1 when it cannot start.
int run_program(const std::vector<std::string>& args);

// Gives the keyboard to an X window.
void focus_window(unsigned long window);

// Presses keys (xdotool's names, e.g. "ctrl+a", "Return") one after another on the focused window.
void press_keys(const std::vector<std::string>& keys);

// Types a text on the focused window, key by key.
void type_text(const std::string& text);

// Clicks the middle of the first page element matching `selector` with the real pointer.
void click_element(ProbeProcess& probe, const std::string& selector);

// The text of the display's CLIPBOARD selection (what Ctrl+V pastes) as another program reads
// it; "(no text)" when it holds none.
std::string clipboard_text();

} // namespace rs::test
