#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace rs::bench {

// Heap use in bytes, counted by the allocator's size classes rather than the sizes asked for:
// now, and the most since the benchmark last set it. The benchmark's own allocation functions
// report each block they hand out and take back.
extern std::atomic<long long> g_heap_now;
extern std::atomic<long long> g_heap_peak;
void count_in(void* block);
void count_out(void* block);

// Writes a real 8-bit RGB PNG of the given size, its rows a pattern rather than one colour.
void write_png(const std::filesystem::path& path, unsigned width, unsigned height);

// How a JPEG's picture is coded: in one sequential scan, or in the progressive scans of
// libjpeg's simple progression.
enum class JpegScans { Sequential, Progressive };

// A real JPEG of the given size, as its bytes, its rows a pattern rather than one colour.
std::string jpeg_bytes(unsigned width, unsigned height, JpegScans scans = JpegScans::Sequential);

// A fresh folder "{name}-XXXXXX" under $REELSMITH_BENCH_DIR (default: the system temporary folder)
// for a benchmark's files, removed with everything in it at the end. A folder that cannot be made
// ends the program.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name);
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace rs::bench
