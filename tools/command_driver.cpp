// Runs the application's command table with standard input and output in place of the page.
//
// Each input line is one call, {"cmd": NAME, "args": OBJECT}; it is answered by one line,
// {"cmd": NAME, "ok": VALUE} or {"cmd": NAME, "err": TEXT}. Every event the native side emits
// becomes a line {"event": NAME, "payload": VALUE}, in the order of emission. Calls run one at a
// time on the main thread, as they do on the window thread. At the end of the input the driver
// waits for a running render's final event and then exits with code 0.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch.h"
#include "base/app_handle.h"
#include "records/records.h"
#include "render/render_events.h"
#include "render/render_state.h"

namespace {

using nlohmann::json;

class StdoutApp final : public rs::AppHandle {
public:
    void emit(std::string_view event, std::string payload_json) override {
        std::string line =
            "{\"event\":" + rs::records::json_string(event) + ",\"payload\":" + payload_json + "}";
        std::lock_guard lock(m_mutex);
        write_locked(line);
        if (rs::render::is_final_event(event)) {
            ++m_finished_renders;
            m_changed.notify_all();
        }
    }

    void request_exit(int code) override {
        std::lock_guard lock(m_mutex);
        m_exit_code = code;
    }

    void write_line(const std::string& line) {
        std::lock_guard lock(m_mutex);
        write_locked(line);
    }

    void render_started() {
        std::lock_guard lock(m_mutex);
        ++m_started_renders;
    }

    // Every render that was started has sent its final event.
    int wait_for_renders() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_finished_renders >= m_started_renders; });
        return m_exit_code;
    }

private:
    void write_locked(const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_started_renders = 0;
    long m_finished_renders = 0;
    int m_exit_code = 0;
};

std::string reply(const json& name, std::string_view key, const std::string& value_json) {
    return "{\"cmd\":" + name.dump() + ",\"" + std::string(key) + "\":" + value_json + "}";
}

} // namespace

int main() {
    StdoutApp app;
    rs::render::RenderState state;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        json request = json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object() || !request.contains("cmd") ||
            !request["cmd"].is_string()) {
            app.write_line(
                reply(nullptr, "err", rs::records::json_string("bad request line: " + line)));
            continue;
        }
        const json& name = request["cmd"];
        const std::string& name_text = name.get_ref<const std::string&>();
        // The arguments are read where they stand: a copy would recurse once per nesting level,
        // and a line of 100,000 nested brackets would overflow the stack.
        static const json NO_ARGS;
        auto found = request.find("args");
        const json& args = found == request.end() ? NO_ARGS : *found;

        auto outcome = rs::app::dispatch_command(app, state, name_text, args);
        if (!outcome) {
            app.write_line(reply(name, "err",
                                 rs::records::json_string("Command " + name_text + " not found")));
        } else if (outcome->ok) {
            if (name_text == "start_render") {
                app.render_started();
            }
            app.write_line(reply(name, "ok", outcome->value));
        } else {
            app.write_line(reply(name, "err", rs::records::json_string(outcome->value)));
        }
    }

    int code = app.wait_for_renders();
    std::fflush(stdout);
    // A render thread may still be returning after its final event; leave without destroying
    // the state it holds a reference to.
    std::_Exit(code);
}
