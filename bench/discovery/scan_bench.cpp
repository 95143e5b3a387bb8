// Scanning speed and memory on generated folders.
//
// Folders are made under $REELSMITH_BENCH_DIR (default: the system temporary folder) on first
// use and removed when the program ends, unless REELSMITH_BENCH_KEEP is set: then they are made
// once in $REELSMITH_BENCH_DIR/rs-bench-scan, kept for later runs and for timing `ls -f` on the
// same folders (docs/benchmarks.md):
//   frames-N      N numbered frames, empty files but for a real first and last PNG
//   slideshow     1,000 real pictures with free names, PNG and JPEG
// The bare listing reads the same folder the way `ls -f` does, so the two can be compared
// directly; peak_bytes_per_name is the largest heap use during one scan divided by the number of
// names in the folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench_support.h"
#include "discovery/scan.h"
#include "discovery/sequence_finder.h"

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    rs::bench::count_in(block);
    return block;
}

void operator delete(void* block) noexcept {
    rs::bench::count_out(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    rs::bench::count_out(block);
    std::free(block);
}

namespace {

namespace fs = std::filesystem;
using rs::bench::g_heap_now;
using rs::bench::g_heap_peak;

// A real JPEG photo.
void write_jpeg(const fs::path& path, unsigned width, unsigned height) {
    std::ofstream(path, std::ios::binary) << rs::bench::jpeg_bytes(width, height);
}

class Folders {
public:
    Folders() {
        const char* base = std::getenv("REELSMITH_BENCH_DIR");
        const fs::path base_dir = base != nullptr ? fs::path(base) : fs::temp_directory_path();
        m_keep = std::getenv("REELSMITH_BENCH_KEEP") != nullptr;
        if (m_keep) {
            m_root = base_dir / "rs-bench-scan";
            fs::create_directories(m_root);
            return;
        }
        std::string pattern = (base_dir / "rs-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_root = pattern;
    }
    ~Folders() {
        if (m_keep) {
            return;
        }
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    const fs::path& frames(long count) {
        auto found = m_frames.find(count);
        if (found != m_frames.end()) {
            return found->second;
        }
        fs::path dir = m_root / ("frames-" + std::to_string(count));
        // A kept folder is marked as whole by a file beside it, never inside it.
        const fs::path done = m_root / ("frames-" + std::to_string(count) + ".done");
        if (m_keep && fs::exists(done)) {
            return m_frames.emplace(count, dir).first->second;
        }
        fs::remove_all(dir);
        fs::create_directory(dir);
        char name[64];
        for (long n = 1; n <= count; ++n) {
            std::snprintf(name, sizeof name, "frame_%07ld.png", n);
            int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::close(fd);
        }
        rs::bench::write_png(dir / "frame_0000001.png", 1920, 1080);
        std::snprintf(name, sizeof name, "frame_%07ld.png", count);
        rs::bench::write_png(dir / name, 1920, 1080);
        if (m_keep) {
            std::ofstream{done};
        }
        return m_frames.emplace(count, dir).first->second;
    }

    const fs::path& slideshow() {
        if (m_slideshow.empty()) {
            m_slideshow = m_root / "slideshow";
            const fs::path done = m_root / "slideshow.done";
            if (m_keep && fs::exists(done)) {
                return m_slideshow;
            }
            fs::remove_all(m_slideshow);
            fs::create_directory(m_slideshow);
            for (int n = 0; n < 1000; ++n) {
                std::string stem = "Holiday " + std::to_string(n * 7919 % 1000) + " beach";
                if (n % 2 == 0) {
                    rs::bench::write_png(m_slideshow / (stem + ".png"), 320, 240);
                } else {
                    write_jpeg(m_slideshow / (stem + ".JPG"), 320, 240);
                }
            }
            if (m_keep) {
                std::ofstream{done};
            }
        }
        return m_slideshow;
    }

private:
    bool m_keep = false;
    fs::path m_root;
    std::map<long, fs::path> m_frames;
    fs::path m_slideshow;
};

Folders& folders() {
    static Folders instance;
    return instance;
}

void BM_BareListing(benchmark::State& state) {
    const fs::path& dir = folders().frames(state.range(0));
    for (auto _ : state) {
        long names = 0;
        DIR* listing = ::opendir(dir.c_str());
        while (const dirent* entry = ::readdir(listing)) {
            benchmark::DoNotOptimize(entry->d_name[0]);
            ++names;
        }
        ::closedir(listing);
        benchmark::DoNotOptimize(names);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindSequence(benchmark::State& state) {
    const fs::path& dir = folders().frames(state.range(0));
    double peak_bytes = 0;
    for (auto _ : state) {
        long long before = g_heap_now.load();
        g_heap_peak = before;
        rs::Result<rs::records::SequenceInfo> found = rs::discovery::find_sequence(dir);
        if (!found || found->count != static_cast<std::uint64_t>(state.range(0))) {
            state.SkipWithError("the scan did not find the sequence");
            break;
        }
        peak_bytes = static_cast<double>(g_heap_peak.load() - before);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_heap_MiB"] = peak_bytes / (1024.0 * 1024.0);
    state.counters["peak_bytes_per_name"] = peak_bytes / static_cast<double>(state.range(0));
}

void BM_ScanFolderOfFrames(benchmark::State& state) {
    const std::string dir = folders().frames(state.range(0)).string();
    for (auto _ : state) {
        rs::Result<rs::records::ScanResult> found = rs::discovery::scan_sequence({dir});
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScanSlideshow(benchmark::State& state) {
    const std::string dir = folders().slideshow().string();
    for (auto _ : state) {
        rs::Result<rs::records::ScanResult> found = rs::discovery::scan_sequence({dir});
        if (!found || found->cells.at(0).count != 1000) {
            state.SkipWithError("the scan did not find the slideshow");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_BareListing)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSequence)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderOfFrames)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSlideshow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
