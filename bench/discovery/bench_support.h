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

// A real baseline JPEG of the given size, as its bytes.
std::string jpeg_bytes(unsigned width, unsigned height);

} // namespace rs::bench
