#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace rs::test {

using nlohmann::json;
using namespace std::chrono_literals;

// The built command driver (beside the encoder launchers).
std::filesystem::path built_driver();

// One command driver process, fed line by line, its output read with time limits so that a
// render that never ends fails the test instead of hanging it.
class Driver {
public:
    // `working_folder`, when given, is the driver's current folder (for relative outputs).
    explicit Driver(const std::filesystem::path& program = built_driver(),
                    std::vector<std::pair<std::string, std::string>> environment = {},
                    const std::filesystem::path& working_folder = {});
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    int pid() const { return m_pid; }

    void send(const std::string& command, const json& args = json::object());

    // Answers to `send` calls that nobody waited for, in order of arrival.
    std::vector<json> take_answers() { return std::exchange(m_answers, {}); }

    // Sends a call and returns its answer line ({"cmd":..,"ok":..} or {"cmd":..,"err":..});
    // events read meanwhile are kept for the next `events_until_final`.
    json call(const std::string& command, const json& args = json::object(),
              std::chrono::milliseconds limit = 60s);

    // The next event, or nothing when none came in time.
    std::optional<json> next_event(std::chrono::milliseconds limit = 120s);

    // Events up to and including the first final event.
    std::vector<json> events_until_final(std::chrono::milliseconds limit = 180s);

    // Ends the input and waits for the driver to exit; its exit code.
    int finish(std::chrono::milliseconds limit = 180s);

private:
    std::optional<json> next_line(std::chrono::steady_clock::time_point deadline);
    // Keeps an event or notes an answer; true for an event.
    bool sort_line(json line);

    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::deque<json> m_events;
    std::vector<json> m_answers;
    int m_unanswered = 0;
    bool m_reaped = false;
};

bool is_final_event(const json& event);

// Processes whose parent is `pid` (the driver's encoder runs).
std::vector<int> children_of(int pid);

} // namespace rs::test
