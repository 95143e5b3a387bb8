/*
 * Starts the window-probe program as a child with pipes on its standard input and output, and
 * talks to it in line-delimited JSON. request stamps each message with a rising id, writes one
 * line, and reads output into a buffer until a line carrying that id arrives, discarding any other
 * lines. eval builds on request for page scripts. The remaining functions read /proc to find and
 * test processes, build a data-folder mirror without application entries, and crash and await a
 * window's web process. The destructor kills and reaps the child unless wait_exit has already
 * reaped it.
 */
#include "shell/support/probe_client.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rs::test {

// If spawning fails, m_pid stays -1, so later requests answer nothing instead of writing to an
// invalid pipe.
ProbeProcess::ProbeProcess(Pages pages, const std::filesystem::path& data_home) {
    std::string program = std::string(REELSMITH_BUILD_DIR) + "/window-probe";
    std::string data = (data_home / "data").string();
    std::string cache = (data_home / "cache").string();
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cache);
    // argv points into the strings of args, so args must outlive the spawn call.
    std::vector<std::string> args = {program, pages == Pages::App ? "app" : "fixture"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The variables are set in a copy of the environment handed to the child; the test process's
    // own environment is untouched.
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_DATA_HOME", data.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", cache.c_str(), TRUE);
    // The desktop's settings, such as which program opens folders, are the test's own too.
    std::string config = (data_home / "config").string();
    std::filesystem::create_directories(config);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", config.c_str(), TRUE);
    env = g_environ_setenv(env, "NO_AT_BRIDGE", "1", TRUE);
    GPid pid = 0;
    GError* error = nullptr;
    // Standard error is not piped, so the probe's messages go to the test's own output.
    // DO_NOT_REAP_CHILD leaves the exit status for waitpid in wait_exit and the destructor.
    gboolean ok = g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                           nullptr, nullptr, &pid, &m_in, &m_out, nullptr, &error);
    g_strfreev(env);
    if (!ok) {
        ADD_FAILURE() << "cannot start window-probe: " << error->message;
        g_error_free(error);
        return;
    }
    m_pid = pid;
}

// m_exited keeps a child already reaped by wait_exit from being signalled again.
ProbeProcess::~ProbeProcess() {
    if (m_pid > 0 && !m_exited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0) {
        close(m_in);
    }
    if (m_out >= 0) {
        close(m_out);
    }
}

std::optional<nlohmann::json> ProbeProcess::request(nlohmann::json request,
                                                    std::chrono::seconds timeout) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    // Ids start at 1, so a line without an id, read as 0 below, is never taken as an answer.
    // Suppose request 3 timed out and its answer arrives late: request 4 reads that line and drops
    // it.
    long long id = m_next_id++;
    request["id"] = id;
    std::string line = request.dump() + "\n";
    // A short write counts as failure; nothing is retried.
    if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return std::nullopt;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto end = m_buffer.find('\n');
        while (end != std::string::npos) {
            auto answer = nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false);
            m_buffer.erase(0, end + 1);
            if (answer.is_object() && answer.value("id", 0LL) == id) {
                return answer;
            }
            end = m_buffer.find('\n');
        }
        // The remaining time in milliseconds becomes poll's timeout, so a single deadline covers
        // several partial reads.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd{m_out, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check, which ends the wait.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[65536];
        ssize_t got = read(m_out, chunk, sizeof chunk);
        // A read of 0 means end of file: the probe has closed its output or ended.
        if (got <= 0) {
            return std::nullopt;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// Returns null on a missing answer or a failed script, after recording a non-fatal failure that
// names the script body.
nlohmann::json ProbeProcess::eval(const std::string& body, std::chrono::seconds timeout) {
    auto answer = request({{"op", "eval"}, {"js", body}}, timeout);
    if (!answer) {
        ADD_FAILURE() << "no answer from the page for: " << body;
        return nullptr;
    }
    if (!(*answer)["ok"].get<bool>()) {
        ADD_FAILURE() << "the page failed: " << (*answer)["error"] << " for: " << body;
        return nullptr;
    }
    return (*answer)["value"];
}

// Polls without blocking every 20 ms. Exit by a signal or running out of time both give -1.
int ProbeProcess::wait_exit(std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_exited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool process_alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return false;
    }
    // The state follows the command name in parentheses; a zombie has ended.
    auto close = text.rfind(')');
    // For a stat line such as "7 (sleep) S 1 ...", close points at ')' and close + 2 at the state
    // letter 'S'.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Scans every numeric entry in /proc. Processes that end during the scan have no readable stat and
// are skipped.
std::vector<int> child_processes(int parent, std::string_view name) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses itself.
        auto open = text.find('(');
        auto close = text.rfind(')');
        // close + 4 must be within the text so that both the state letter and the start of the
        // parent id exist.
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) {
            continue;
        }
        std::string comm = text.substr(open + 1, close - open - 1);
        char state = text[close + 2];
        // atoi stops at the space after the parent id's digits.
        int ppid = std::atoi(text.c_str() + close + 4);
        // The kernel stores at most 15 characters of the command name, so "WebKitWebProcess" (16
        // characters) is compared as "WebKitWebProces". Zombies are left out.
        if (ppid == parent && state != 'Z' && comm.rfind(name.substr(0, 15), 0) == 0) {
            found.push_back(std::stoi(pid));
        }
    }
    return found;
}

// Links every entry of each system data folder into the mirror except "applications". An existing
// link, even a dangling one since symlink_status does not follow it, is kept, so the first folder
// listing a name wins. The error_code overload skips folders that cannot be opened.
std::string data_dirs_without_applications(const std::filesystem::path& mirror) {
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(*dir, error)) {
            std::filesystem::path link = mirror / entry.path().filename();
            if (entry.path().filename() != "applications" &&
                !std::filesystem::exists(std::filesystem::symlink_status(link))) {
                std::filesystem::create_symlink(entry.path(), link);
            }
        }
    }
    return mirror.string();
}

std::vector<int> web_processes(const ProbeProcess& probe) {
    return child_processes(probe.pid(), "WebKitWebProcess");
}

// The mark set before the kill lets wait_for_fresh_page tell the replacement page from the old
// one.
int crash_page(ProbeProcess& probe) {
    probe.eval("window.probeMarked = true;");
    std::vector<int> web = web_processes(probe);
    if (web.size() != 1) {
        ADD_FAILURE() << "expected one web process of the window, found " << web.size();
        return -1;
    }
    kill(web[0], SIGKILL);
    return web[0];
}

// Uses request rather than eval, so the failures and silences expected while the page restarts do
// not fail the test. Each try waits up to five seconds, and tries are spaced 100 ms apart.
bool wait_for_fresh_page(ProbeProcess& probe, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Calls into the ended page fail or go unanswered until the fresh one runs; a fresh
        // process first shows an empty document of its own.
        auto answer = probe.request({{"op", "eval"},
                                     {"js", "return window.probeMarked === undefined && "
                                            "location.href !== 'about:blank' && "
                                            "document.readyState === 'complete'"}},
                                    std::chrono::seconds(5));
        if (answer && (*answer)["ok"] == true && (*answer)["value"] == true) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace rs::test
