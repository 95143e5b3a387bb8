#pragma once

#include <functional>
#include <string_view>

#include "base/app_handle.h"
#include "context/page_table.h"
#include "render/render_state.h"

namespace rs::app {

// The program's entry: starts the window and runs it until the application exits. Answers the
// process's exit code: 0 after the window closed, 101 when start-up fails.
int run_app();

// A command handler that the test build puts in front of the application's commands; it
// answers true when it took the call. Not used by the application itself.
using ExtraCommands = std::function<bool(AppHandle& app, render::RenderState& state,
                                         std::string_view name, std::string_view args_json,
                                         std::function<void(bool ok, std::string text)> answer)>;

// Start-up as `run_app` does it, with other page files and the test build's probe: the test
// build drives the real window through this.
struct TestStart {
    context::PageTable pages;
    ExtraCommands extra_commands;
};
int run_app_for_tests(TestStart start);

} // namespace rs::app
