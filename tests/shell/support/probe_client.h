#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/temp_folder.h"

namespace rs::test {

// One running window-probe: the test build of the window, driven over its standard input and
// output. Its web view data lives under `data_home`.
class ProbeProcess {
public:
    enum class Pages { Fixture, App };

    ProbeProcess(Pages pages, const std::filesystem::path& data_home);
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    int pid() const { return m_pid; }

    // Sends one request and waits for its answer; an empty optional after the timeout.
    std::optional<nlohmann::json> request(nlohmann::json request,
                                          std::chrono::seconds timeout = std::chrono::seconds(60));

    // Runs an async function body in the page and answers its value; fails the test on an
    // error or a timeout.
    nlohmann::json eval(const std::string& body,
                        std::chrono::seconds timeout = std::chrono::seconds(60));

    // Waits for the process to end; its exit code, or -1 when it did not end in time or was
    // killed by a signal.
    int wait_exit(std::chrono::seconds timeout = std::chrono::seconds(30));

private:
    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    long long m_next_id = 1;
    std::string m_buffer;
    bool m_exited = false;
};

// Whether a process id still names a running (not ended, not zombie) process.
bool process_alive(int pid);

// The running processes whose parent is `parent` and whose command name starts with `name`
// (the kernel keeps 15 characters of it), read from /proc.
std::vector<int> child_processes(int parent, std::string_view name);

// The system's shared data folders as seen through `mirror`, without their application entries,
// so that no program is known to handle any kind of file or link: a value for XDG_DATA_DIRS.
std::string data_dirs_without_applications(const std::filesystem::path& mirror);

// WebKit's web processes of a window-probe: the processes that run its page.
std::vector<int> web_processes(const ProbeProcess& probe);

// Marks the page on show, then ends its one web process with SIGKILL, as a crash would; the
// process id it ended, or -1 (and a failed test) when there was not exactly one.
int crash_page(ProbeProcess& probe);

// Waits until a page that was not marked by crash_page has loaded and answers.
bool wait_for_fresh_page(ProbeProcess& probe, std::chrono::seconds timeout);

} // namespace rs::test
