#include "render/support/child_processes.h"

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rs::test {

namespace {

// A /proc file's text, or nothing when its process has gone meanwhile: a process that ends
// between the listing and the read makes the read fail, which a stream would throw on.
std::string proc_text(const fs::path& path) {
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

std::vector<int> children_of(int pid) {
    std::vector<int> children;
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
        fields >> state >> parent;
        if (parent == pid) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

} // namespace rs::test
