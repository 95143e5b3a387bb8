// first_paint [--settle SECONDS] [--timeout SECONDS] [--frames DIR] PROGRAM [ARGS...]
//
// Starts PROGRAM on the X display of $DISPLAY and watches the screen: the root window is read
// through shared memory every few milliseconds, from just before the program is started until
// the screen has not changed for --settle seconds (default 2) after the page was painted. Three
// moments come out of that:
//   window       the first change of the screen: the window is mapped, still plain (one colour)
//   first paint  the first screen with at least 16 distinct pixel values: the page is drawn
//                (text and the drop zone; a mapped but unpainted window has one or two colours)
//   complete     the first time the screen showed exactly the settled picture, i.e. including
//                what the page fills in after its first paint (the version text, the settings)
//
// Then it reads the program's memory from /proc (VmRSS and its parts for the program's own
// process; VmRSS of every process below it, such as WebKit's helper processes, apart), ends the
// program and prints one JSON object:
//   {"window_s", "first_paint_s", "complete_s": see above, "settled_s": when the last change
//    was seen (equal to complete_s), "samples": screens read, "poll_ms": mean time
//    between two reads, "rss_kb", "rss_anon_kb", "rss_file_kb", "rss_shmem_kb", "pss_kb" (shared
//    pages divided among the processes that map them), "helpers_rss_kb", "helpers_pss_kb",
//    "total_rss_kb" and "total_pss_kb" (the program's own process and its helpers together),
//    "helpers": [names]}
// Times are seconds from the fork of the program; each is late by at most one poll interval.
// With --frames, every distinct screen seen is also saved as DIR/MILLISECONDS.ppm, to look at
// what was on the screen between the window's first appearance and the settled page.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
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
#include <dirent.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint64_t hash_bytes(const char* data, std::size_t size) {
    // FNV-1a over 64-bit words; the screen is a multiple of 8 bytes.
    std::uint64_t hash = 1469598103934665603ULL;
    const auto* words = reinterpret_cast<const std::uint64_t*>(data);
    for (std::size_t i = 0; i < size / 8; ++i) {
        hash = (hash ^ words[i]) * 1099511628211ULL;
    }
    return hash;
}

std::map<std::string, long> status_fields(int pid) {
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

// Proportional set size: shared pages counted in part, by how many processes map them.
long pss_kb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream parts(line);
        if (parts >> key >> value && key == "Pss:") {
            return value;
        }
    }
    return -1;
}

std::string process_name(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

int parent_of(int pid) {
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
std::vector<int> descendants(int root) {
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

// Whether the screen holds at least `wanted` distinct pixel values.
bool has_colours(const XImage& image, std::size_t wanted) {
    std::vector<std::uint32_t> seen;
    for (int y = 0; y < image.height; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(
            image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x) {
            if (std::find(seen.begin(), seen.end(), pixels[x] & 0xffffffU) == seen.end()) {
                seen.push_back(pixels[x] & 0xffffffU);
                if (seen.size() >= wanted) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The screen as a binary PPM; the image is 32 bits a pixel, blue in the lowest byte.
void save_screen(const XImage& image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(
            image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = pixels[x];
            row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(pixel >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(pixel);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    double settle = 2.0;
    double timeout = 30.0;
    std::string frames_dir;
    int first = 1;
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
        if (std::strcmp(argv[first], "--settle") == 0) {
            settle = std::atof(argv[first + 1]);
        } else if (std::strcmp(argv[first], "--timeout") == 0) {
            timeout = std::atof(argv[first + 1]);
        } else if (std::strcmp(argv[first], "--frames") == 0) {
            frames_dir = argv[first + 1];
        } else {
            break;
        }
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr,
                     "usage: first_paint [--settle S] [--timeout S] [--frames DIR] PROGRAM ...\n");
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
    XImage* image =
        XShmCreateImage(display, DefaultVisual(display, screen),
                        static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                        &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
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
    double paint_at = -1;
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
            if (paint_at < 0 && has_colours(*image, 16)) {
                paint_at = at;
            }
            if (!frames_dir.empty()) {
                save_screen(*image,
                            frames_dir + "/" + std::to_string(std::lround(at * 1000)) + ".ppm");
            }
        }
        // A window that is mapped but not yet painted is not settled, however long the page
        // takes (a busy machine, software GL): only a painted screen counts.
        if (paint_at >= 0 && at - last_change >= settle) {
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
    double complete_at = -1;
    for (const Sample& sample : samples) {
        if (window_at < 0 && sample.hash != empty) {
            window_at = sample.at;
        }
        if (complete_at < 0 && sample.hash == last) {
            complete_at = sample.at;
        }
    }

    std::map<std::string, long> own = status_fields(child);
    const long own_pss = pss_kb(child);
    long helpers_rss = 0;
    long helpers_pss = 0;
    std::string helper_names;
    for (int pid : descendants(child)) {
        helpers_rss += status_fields(pid)["VmRSS:"];
        helpers_pss += std::max(0L, pss_kb(pid));
        helper_names += (helper_names.empty() ? "\"" : ",\"") + process_name(pid) + "\"";
    }

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);

    const double poll_ms = samples.size() > 1 ? 1000.0 * (samples.back().at - samples.front().at) /
                                                    double(samples.size() - 1)
                                              : 0.0;
    std::printf("{\"window_s\":%.3f,\"first_paint_s\":%.3f,\"complete_s\":%.3f,"
                "\"settled_s\":%.3f,\"samples\":%zu,"
                "\"poll_ms\":%.2f,\"rss_kb\":%ld,\"rss_anon_kb\":%ld,\"rss_file_kb\":%ld,"
                "\"rss_shmem_kb\":%ld,\"pss_kb\":%ld,\"helpers_rss_kb\":%ld,"
                "\"helpers_pss_kb\":%ld,\"total_rss_kb\":%ld,\"total_pss_kb\":%ld,"
                "\"helpers\":[%s]}\n",
                window_at, paint_at, complete_at, last_change, samples.size(), poll_ms,
                own["VmRSS:"], own["RssAnon:"], own["RssFile:"], own["RssShmem:"], own_pss,
                helpers_rss, helpers_pss, own["VmRSS:"] + helpers_rss, own_pss + helpers_pss,
                helper_names.c_str());
    XShmDetach(display, &segment);
    ::shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return 0;
}
