/*
 * Runs the command driver as a child process and speaks its line protocol: each command goes to
 * the child's input as one JSON line, and each line the child prints is either an event or an
 * answer. Output is read through a buffer with poll deadlines. sort_line splits lines into an
 * event queue and an answer list, while m_unanswered counts commands still owed an answer, so
 * call, next_event and events_until_final can interleave without losing lines. finish closes the
 * input and reaps the child, and the destructor kills the child if finish never reaped it.
 * children_of lists a process's children from /proc.
 */
#include "render/support/driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace rs::test {

fs::path built_driver() { return fs::path(REELSMITH_BUILD_DIR) / "command-driver"; }

// A line without an "event" field reads as an empty name and is never final.
bool is_final_event(const json& event)
{
    const std::string name = event.value("event", "");
    return name == "render-done" || name == "render-error" || name == "render-cancelled";
}

Driver::Driver(const fs::path& program,
               std::vector<std::pair<std::string, std::string>> environment,
               const fs::path& working_folder)
{
    // Both pipes are close-on-exec, so the child keeps only the ends that dup2 places on its input
    // and output.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    }

    // The child's environment is this process's environment, with each given pair overriding or
    // adding a key. The map keeps one value per key, so a key repeated in environment ends with
    // its last value, and an entry without '=' gets an empty value.
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        const auto equals = text.find('=');
        values[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (auto& [key, value] : environment) {
        values[key] = value;
    }
    std::vector<std::string> texts;
    for (auto& [key, value] : values) {
        texts.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& text : texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::string program_text = program.string();
    // The driver gets no arguments beyond its own path.
    char* argv[] = {program_text.data(), nullptr};
    const int spawned = ::posix_spawn(&m_pid, program_text.c_str(), &actions, nullptr, argv,
                                      envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends were closed just above, so the driver's exit shows here as end of file on
    // m_out, and closing m_in reaches the driver as end of input.
    m_in = in[1];
    m_out = out[0];
    if (spawned != 0) {
        throw std::runtime_error("could not start " + program_text);
    }
}

Driver::~Driver()
{
    if (m_in >= 0) {
        ::close(m_in);
    }
    // Input is closed before the kill so a driver that is still running can see end of input; a
    // driver that finish already reaped is not signalled.
    if (!m_reaped && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
        ::close(m_out);
    }
}

void Driver::send(const std::string& command, const json& args)
{
    const std::string line = json{{"cmd", command}, {"args", args}}.dump() + "\n";
    std::size_t done = 0;
    // write may take only part of the line, so the loop resumes where it stopped; zero or an error
    // means the driver no longer takes input.
    while (done < line.size()) {
        const ssize_t wrote = ::write(m_in, line.data() + done, line.size() - done);
        if (wrote <= 0) {
            throw std::runtime_error("the driver does not take input");
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Every line sent is owed exactly one answer line, and sort_line counts it down.
    ++m_unanswered;
}

bool Driver::sort_line(json line)
{
    // A line that carries an "event" key is an event; any other line is an answer.
    if (line.contains("event")) {
        m_events.push_back(std::move(line));
        return true;
    }
    --m_unanswered;
    m_answers.push_back(std::move(line));
    return false;
}

std::optional<json> Driver::next_line(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // A whole line already in the buffer is returned before any wait, so a deadline that has
        // passed still yields it.
        const auto feed = m_buffer.find('\n');
        if (feed != std::string::npos) {
            std::string line = m_buffer.substr(0, feed);
            m_buffer.erase(0, feed + 1);
            // A line that is not JSON makes parse throw.
            return json::parse(line);
        }
        // Only the time left until the caller's deadline is waited, rounded down to milliseconds;
        // a timeout, a poll error or end of file all give nothing.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd watched{m_out, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t got = ::read(m_out, chunk, sizeof chunk);
        if (got <= 0) {
            return std::nullopt;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

json Driver::call(const std::string& command, const json& args, std::chrono::milliseconds limit)
{
    send(command, args);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Answers come in the order of the calls, so this call's answer is the last one owed.
    while (m_unanswered > 0) {
        std::optional<json> line = next_line(deadline);
        if (!line) {
            throw std::runtime_error("no answer to " + command);
        }
        sort_line(std::move(*line));
    }
    // Answers to earlier send calls arrive before this one and stay in m_answers for take_answers.
    json answer = std::move(m_answers.back());
    m_answers.pop_back();
    return answer;
}

std::optional<json> Driver::next_event(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Answers read while waiting for an event are sorted away too, which keeps m_unanswered right.
    while (m_events.empty()) {
        std::optional<json> line = next_line(deadline);
        if (!line) {
            return std::nullopt;
        }
        sort_line(std::move(*line));
    }
    json event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

std::vector<json> Driver::events_until_final(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<json> events;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // All the events share one deadline. A deadline that has passed is clamped to zero, which
        // still returns lines already buffered.
        std::optional<json> event = next_event(std::max(left, std::chrono::milliseconds(0)));
        if (!event) {
            throw std::runtime_error("the render did not end in time");
        }
        events.push_back(std::move(*event));
        if (is_final_event(events.back())) {
            return events;
        }
    }
}

int Driver::finish(std::chrono::milliseconds limit)
{
    // Closing the input tells the driver to end; setting -1 keeps the destructor from closing it
    // again.
    if (m_in >= 0) {
        ::close(m_in);
        m_in = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            // A death by signal is reported as 128 plus the signal number, so SIGKILL gives 137. A
            // timeout returns -1 and leaves the child for the destructor to kill.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        // Drain output so the driver never blocks on a full pipe while exiting.
        (void)next_line(std::chrono::steady_clock::now() + 50ms);
    }
}

namespace {

// A /proc file's text, or nothing when its process has gone meanwhile: a process that ends
// between the listing and the read makes the read fail, which a stream would throw on.
std::string proc_text(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char chunk[1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

} // namespace

std::vector<int> children_of(int pid)
{
    std::vector<int> children;
    // Only all-digit names in /proc are processes. A process that vanished reads as empty text,
    // has no ')' and is skipped.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string text = proc_text(entry.path() / "stat");
        // The command name may hold spaces and parentheses; the fields follow the last ')'.
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        int parent = 0;
        // After the command name come the state and then the parent's id.
        fields >> state >> parent;
        if (parent == pid) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

} // namespace rs::test
