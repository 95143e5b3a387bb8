#pragma once

// A client for build/command-driver, the application's command table on standard input and
// output, for integration tests:
//
//     #include "common/driver_client.h"
//
//     rs::test::DriverClient driver;   // starts REELSMITH_BUILD_DIR/command-driver
//     auto reply = driver.send("suggest_output", {{"dir", "/tmp"}, {"base", "shot_"}});
//     ASSERT_TRUE(reply.ok()) << reply.line;
//     EXPECT_EQ(reply.value(), "/tmp/shot.mp4");
//
//     driver.send("start_render", {{"opts", opts}});
//     auto events = driver.events_until_final();   // ... up to render-done/-error/-cancelled
//     EXPECT_EQ(events.back().name, "render-done");
//     EXPECT_EQ(driver.finish(), 0);   // end of input; the driver's exit code
//
// A reply is the whole answer line parsed: `ok()`, then `value()` (the answer) or `error()` (the
// rejection text). `post` sends a call without waiting for its answer, so that a call can be made
// while the one before is still running. Events arrive on their own queue in emission order;
// `next_event` waits for one. Environment entries given to the constructor are set for the driver
// only (TMPDIR, for one); a working folder, when given, is the driver's current folder.
// The test executable must depend on the driver: add_dependencies(<folder>_itests command-driver).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "render/render_events.h"

namespace rs::test {

struct DriverReply {
    std::string line;
    nlohmann::json json;

    bool ok() const { return json.contains("ok"); }
    const nlohmann::json& value() const { return json.at("ok"); }
    std::string error() const {
        return json.contains("err") && json["err"].is_string() ? json["err"].get<std::string>()
                                                               : std::string();
    }
};

struct DriverEvent {
    std::string line;
    std::string name;
    nlohmann::json payload;
    nlohmann::json json; // the whole line
};

inline const std::string BUILT_DRIVER = REELSMITH_BUILD_DIR "/command-driver";

class DriverClient {
public:
    explicit DriverClient(const std::map<std::string, std::string>& environment = {},
                          std::string program = BUILT_DRIVER,
                          const std::filesystem::path& working_folder = {}) {
        // A driver that died must fail the test, not kill it with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        gchar** envp = g_get_environ();
        for (const auto& [key, value] : environment) {
            envp = g_environ_setenv(envp, key.c_str(), value.c_str(), TRUE);
        }
        gchar* argv[] = {program.data(), nullptr};
        GError* error = nullptr;
        GPid pid = 0;
        gboolean started =
            g_spawn_async_with_pipes(working_folder.empty() ? nullptr : working_folder.c_str(),
                                     argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                     &m_stdin, &m_stdout, nullptr, &error);
        g_strfreev(envp);
        if (!started) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot start " + program + ": " + message);
        }
        m_pid = pid;
        m_reader = std::thread([this] { read_lines(); });
    }

    DriverClient(const DriverClient&) = delete;
    DriverClient& operator=(const DriverClient&) = delete;

    ~DriverClient() {
        close_input();
        if (m_pid > 0 && !m_exit_code) {
            // Give a running render time to end, then stop the driver.
            if (!wait_exit(std::chrono::seconds(60))) {
                ::kill(m_pid, SIGKILL);
                wait_exit(std::chrono::seconds(10));
            }
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_stdout >= 0) {
            ::close(m_stdout);
        }
    }

    // Sends one call and waits for its answer line.
    DriverReply send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                     std::chrono::milliseconds timeout = std::chrono::minutes(3)) {
        return send_line(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump(), timeout);
    }

    // Sends one call without waiting for its answer; the answer is passed over by the next `send`.
    void post(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
        write_line(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
        ++m_posted;
    }

    // Sends one raw input line (a malformed call, for example) and waits for its answer line.
    DriverReply send_line(const std::string& line,
                          std::chrono::milliseconds timeout = std::chrono::minutes(3)) {
        write_line(line);
        // Answers come in the order of the calls: those of posted calls come first.
        const std::size_t before = std::exchange(m_posted, 0);
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout,
                                [&] { return m_replies.size() > before || m_ended; }) ||
            m_replies.size() <= before) {
            throw std::runtime_error("no answer from the command driver to " + line);
        }
        m_replies.erase(m_replies.begin(), m_replies.begin() + static_cast<std::ptrdiff_t>(before));
        DriverReply reply = std::move(m_replies.front());
        m_replies.pop_front();
        return reply;
    }

    // The next event in emission order, or nothing when none comes in time.
    std::optional<DriverEvent>
    next_event(std::chrono::milliseconds timeout = std::chrono::minutes(5)) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return !m_events.empty() || m_ended; });
        if (m_events.empty()) {
            return std::nullopt;
        }
        DriverEvent event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

    // Events up to and including the render's final one; throws when the final event does not
    // come in time.
    std::vector<DriverEvent>
    events_until_final(std::chrono::milliseconds timeout = std::chrono::minutes(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<DriverEvent> events;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto event = next_event(std::max(left, std::chrono::milliseconds(0)));
            if (!event) {
                throw std::runtime_error("no final render event from the command driver");
            }
            events.push_back(std::move(*event));
            if (rs::render::is_final_event(events.back().name)) {
                return events;
            }
        }
    }

    // Ends the input and waits for the driver to exit; its exit code (-1: killed or timed out).
    int finish(std::chrono::milliseconds timeout = std::chrono::minutes(5)) {
        close_input();
        if (!wait_exit(timeout)) {
            ::kill(m_pid, SIGKILL);
            wait_exit(std::chrono::seconds(10));
            return -1;
        }
        return *m_exit_code;
    }

    // Events not yet taken (after `finish`, every event the driver wrote).
    std::vector<DriverEvent> remaining_events() {
        if (m_exit_code && m_reader.joinable()) {
            m_reader.join();
        }
        std::lock_guard lock(m_mutex);
        std::vector<DriverEvent> events(std::make_move_iterator(m_events.begin()),
                                        std::make_move_iterator(m_events.end()));
        m_events.clear();
        return events;
    }

    // Output lines that were neither answers nor events.
    std::vector<std::string> stray_lines() {
        std::lock_guard lock(m_mutex);
        return m_stray;
    }

    int pid() const { return m_pid; }

private:
    void write_line(const std::string& line) {
        std::string text = line + "\n";
        std::size_t written = 0;
        while (written < text.size()) {
            ssize_t n = ::write(m_stdin, text.data() + written, text.size() - written);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::runtime_error("the command driver does not take input any more");
            }
            written += static_cast<std::size_t>(n);
        }
    }

    void close_input() {
        if (m_stdin >= 0) {
            ::close(m_stdin);
            m_stdin = -1;
        }
    }

    bool wait_exit(std::chrono::milliseconds timeout) {
        if (m_exit_code) {
            return true;
        }
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int raw = 0;
            pid_t got = ::waitpid(m_pid, &raw, WNOHANG);
            if (got == m_pid) {
                m_exit_code = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                if (m_reader.joinable()) {
                    m_reader.join();
                }
                return true;
            }
            if (got < 0 || std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void read_lines() {
        std::string pending;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                take_line(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        if (!pending.empty()) {
            take_line(pending);
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    void take_line(std::string line) {
        nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        std::lock_guard lock(m_mutex);
        if (value.is_object() && value.contains("event") && value["event"].is_string()) {
            m_events.push_back(DriverEvent{line, value["event"].get<std::string>(),
                                           value.value("payload", nlohmann::json()), value});
        } else if (value.is_object() && value.contains("cmd")) {
            m_replies.push_back(DriverReply{line, std::move(value)});
        } else {
            m_stray.push_back(std::move(line));
        }
        m_changed.notify_all();
    }

    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::optional<int> m_exit_code;
    std::thread m_reader;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DriverReply> m_replies;
    std::deque<DriverEvent> m_events;
    std::vector<std::string> m_stray;
    bool m_ended = false;
    std::size_t m_posted = 0;
};

} // namespace rs::test
