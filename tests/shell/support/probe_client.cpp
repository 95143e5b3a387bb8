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

ProbeProcess::ProbeProcess(Pages pages, const std::filesystem::path& data_home)
{
    std::string program = std::string(REELSMITH_BUILD_DIR) + "/window-probe";
    std::string data = (data_home / "data").string();
    std::string cache = (data_home / "cache").string();
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cache);
    std::vector<std::string> args = {program, pages == Pages::App ? "app" : "fixture"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_DATA_HOME", data.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", cache.c_str(), TRUE);
    env = g_environ_setenv(env, "NO_AT_BRIDGE", "1", TRUE);
    GPid pid = 0;
    GError* error = nullptr;
    gboolean ok = g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                           nullptr, nullptr, &pid, &m_in, &m_out, nullptr,
                                           &error);
    g_strfreev(env);
    if (!ok) {
        ADD_FAILURE() << "cannot start window-probe: " << error->message;
        g_error_free(error);
        return;
    }
    m_pid = pid;
}

ProbeProcess::~ProbeProcess()
{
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
                                                    std::chrono::seconds timeout)
{
    if (m_pid <= 0) {
        return std::nullopt;
    }
    long long id = m_next_id++;
    request["id"] = id;
    std::string line = request.dump() + "\n";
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
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd{m_out, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[65536];
        ssize_t got = read(m_out, chunk, sizeof chunk);
        if (got <= 0) {
            return std::nullopt;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

nlohmann::json ProbeProcess::eval(const std::string& body, std::chrono::seconds timeout)
{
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

int ProbeProcess::wait_exit(std::chrono::seconds timeout)
{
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

bool process_alive(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return false;
    }
    // The state follows the command name in parentheses; a zombie has ended.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

} // namespace rs::test
