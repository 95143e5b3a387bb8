// The test build of the window: the application's start-up with the probe channel on standard
// input, the opener recording instead of launching, and a few commands of its own for tests.
//
//   window-probe app       the application's own page files
//   window-probe fixture   the small fixture page of the window tests

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/run_app.h"
#include "context/page_table.h"
#include "platform/process.h"
#include "shell/bridge_script.h"

namespace rs::context {
PageTable stored_page_table();
PageTable fixture_page_table();
} // namespace rs::context

namespace {

using json = nlohmann::json;

// probe_echo answers its arguments; probe_burst emits `count` "burst" events {i} from another
// thread; probe_child starts a long-running child process in the render state's slot;
// probe_drop reports a drop of `paths` as the window's drag handlers do: enter, over, drop.
bool probe_commands(rs::AppHandle& app, rs::render::RenderState& state, std::string_view name,
                    std::string_view args_json,
                    const std::function<void(bool, std::string)>& answer) {
    json args = json::parse(args_json, nullptr, false);
    if (name == "probe_echo") {
        answer(true, args.dump());
        return true;
    }
    if (name == "probe_fail") {
        answer(false, args.value("message", ""));
        return true;
    }
    if (name == "probe_burst") {
        int count = args.value("count", 0);
        std::thread([&app, count] {
            for (int i = 0; i < count; ++i) {
                app.emit("burst", json{{"i", i}}.dump());
            }
        }).detach();
        answer(true, "null");
        return true;
    }
    if (name == "probe_drop") {
        app.emit(rs::shell::FILE_DROP_EVENT,
                 json{{"type", "enter"}, {"paths", json::array()}}.dump());
        app.emit(rs::shell::FILE_DROP_EVENT,
                 json{{"type", "over"}, {"paths", json::array()}}.dump());
        app.emit(rs::shell::FILE_DROP_EVENT,
                 json{{"type", "drop"}, {"paths", args.value("paths", json::array())}}.dump());
        answer(true, "null");
        return true;
    }
    if (name == "probe_child") {
        // Only the shell has a fixed place; it finds sleep on PATH and becomes it.
        auto child = rs::platform::ChildProcess::spawn("/bin/sh", {"-c", "exec sleep 600"},
                                                       rs::platform::Output::Discard,
                                                       rs::platform::Output::Discard);
        if (!child) {
            answer(false, child.error());
            return true;
        }
        int pid = child->pid();
        std::lock_guard lock(state.child_mutex);
        state.child.emplace(std::move(*child));
        answer(true, std::to_string(pid));
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool app_pages = argc > 1 && std::strcmp(argv[1], "app") == 0;
    return rs::app::run_app_for_tests(rs::app::TestStart{
        .pages = app_pages ? rs::context::stored_page_table() : rs::context::fixture_page_table(),
        .extra_commands = probe_commands,
    });
}
