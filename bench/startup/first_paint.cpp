// first_paint [--settle SECONDS] [--timeout SECONDS] PROGRAM [ARGS...]
//
// Starts PROGRAM on the X display of $DISPLAY and watches the screen: the root window is read
// through shared memory every couple of milliseconds, from just before the program is started
// until the screen has not changed for --settle seconds (default 2) after its first change.
// The settled screen is the page as it stays; "first paint" is the first time the screen showed
// exactly that picture, i.e. every pixel of the page as drawn, not merely a mapped window.
//
// Then it reads the program's memory from /proc (VmRSS and its parts for the program's own
// process; VmRSS of every process below it, such as WebKit's helper processes, apart), ends the
// program and prints one JSON object:
//   {"window_s": first change of the screen, "first_paint_s": see above,
//    "settled_s": when the last change was seen, "samples": screens read, "poll_ms": mean time
//    between two reads, "rss_kb", "rss_anon_kb", "rss_file_kb", "rss_shmem_kb",
//    "helpers_rss_kb", "helpers": [names]}
// Times are seconds from the fork of the program; each is late by at most one poll interval.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <csignal>
#include <dirent.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint64_t hash_bytes(const char* data, std::size_t size)
{
    // FNV-1a over 64-bit words; the screen is a multiple of 8 bytes.
    std::uint64_t hash = 1469598103934665603ULL;
    const auto* words = reinterpret_cast<const std::uint64_t*>(data);
    for (std::size_t i = 0; i < size / 8; ++i) {
        hash = (hash ^ words[i]) * 1099511628211ULL;
    }
    return hash;
}

std::map<std::string, long> status_fields(int pid)
{
    std::map<std::string, long> fields;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream parts(line);
        std::string key;
        long value = 0;
        if (parts >> key >> value) {
            fields[key] = value;
        }
    }
    return fields;
}

std::string process_name(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

int parent_of(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

// Every process whose chain of parents reaches `root`.
std::vector<int> descendants(int root)
{
    std::map<int, int> parents;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = ::readdir(proc)) {
        int pid = std::atoi(entry->d_name);
        if (pid > 0) {
            parents[pid] = parent_of(pid);
        }
    }
    ::closedir(proc);
    std::vector<int> found;
    for (auto [pid, parent] : parents) {
        for (int up = parent; up > 1; up = parents.count(up) ? parents[up] : -1) {
            if (up == root) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    double settle = 2.0;
    double timeout = 30.0;
    int first = 1;
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
        if (std::strcmp(argv[first], "--settle") == 0) {
            settle = std::atof(argv[first + 1]);
        } else if (std::strcmp(argv[first], "--timeout") == 0) {
            timeout = std::atof(argv[first + 1]);
        } else {
            break;
        }
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: first_paint [--settle S] [--timeout S] PROGRAM [ARGS...]\n");
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "no X display with the shared memory extension\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                    nullptr, &segment, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    const std::size_t image_bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    segment.shmid = ::shmget(IPC_PRIVATE, image_bytes, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(::shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    ::shmctl(segment.shmid, IPC_RMID, nullptr);

    auto read_screen = [&] {
        XShmGetImage(display, root, image, 0, 0, AllPlanes);
        return hash_bytes(image->data, image_bytes);
    };
    const std::uint64_t empty = read_screen();

    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ConnectionNumber(display));
        ::execvp(argv[first], argv + first);
        std::perror("exec");
        ::_exit(127);
    }

    struct Sample {
        double at;
        std::uint64_t hash;
    };
    std::vector<Sample> samples;
    samples.reserve(1 << 16);
    std::uint64_t last = empty;
    double last_change = -1;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::uint64_t hash = read_screen();
        const double at = seconds_since(start);
        samples.push_back({at, hash});
        if (hash != last) {
            last = hash;
            last_change = at;
        }
        if (last_change >= 0 && at - last_change >= settle) {
            break;
        }
        int status = 0;
        if (at > timeout || ::waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "the program ended or never settled\n");
            ::kill(child, SIGKILL);
            return 1;
        }
    }

    double window_at = -1;
    double paint_at = -1;
    for (const Sample& sample : samples) {
        if (window_at < 0 && sample.hash != empty) {
            window_at = sample.at;
        }
        if (paint_at < 0 && sample.hash == last) {
            paint_at = sample.at;
        }
    }

    std::map<std::string, long> own = status_fields(child);
    long helpers_rss = 0;
    std::string helper_names;
    for (int pid : descendants(child)) {
        helpers_rss += status_fields(pid)["VmRSS:"];
        helper_names += (helper_names.empty() ? "\"" : ",\"") + process_name(pid) + "\"";
    }

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);

    const double poll_ms =
        samples.size() > 1
            ? 1000.0 * (samples.back().at - samples.front().at) / double(samples.size() - 1)
            : 0.0;
    std::printf("{\"window_s\":%.3f,\"first_paint_s\":%.3f,\"settled_s\":%.3f,\"samples\":%zu,"
                "\"poll_ms\":%.2f,\"rss_kb\":%ld,\"rss_anon_kb\":%ld,\"rss_file_kb\":%ld,"
                "\"rss_shmem_kb\":%ld,\"helpers_rss_kb\":%ld,\"helpers\":[%s]}\n",
                window_at, paint_at, last_change, samples.size(), poll_ms, own["VmRSS:"],
                own["RssAnon:"], own["RssFile:"], own["RssShmem:"], helpers_rss,
                helper_names.c_str());
    XShmDetach(display, &segment);
    ::shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return 0;
}
