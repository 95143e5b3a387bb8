// Reading picture headers: ordinary pictures against files whose header part claims gigabytes
// or more than the file holds, and the headers of a folder of 1,000 frames, as the render reads
// every frame's header before a sequence is encoded: a phone's photos, a JPEG sequence whose
// frames are all cut short in their EXIF segment, and PNG frames.
//
// Files are made once in a fresh folder under $REELSMITH_BENCH_DIR (default: the system
// temporary folder) and removed at the end; the hostile ones are sparse, a few megabytes on
// disk however large they claim to be. Each iteration reads one header as the scan does.
// peak_heap_kb is the most the heap grew during one read, over all iterations: the C allocator
// is counted here (the picture libraries allocate through it), not only this program's own
// allocations.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tiffio.h>
#include <unistd.h>

#include "bench_support.h"
#include "discovery/picture_size.h"
#include "discovery/support/hostile_pictures.h"

// The C allocator, counted: glibc's own functions under their other names do the work.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    rs::bench::count_in(block);
    return block;
}
void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    rs::bench::count_in(block);
    return block;
}
void* realloc(void* block, std::size_t size) {
    const long long before =
        block != nullptr ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) {
        rs::bench::g_heap_now -= before;
        rs::bench::count_in(moved);
    }
    return moved;
}
void free(void* block) {
    rs::bench::count_out(block);
    __libc_free(block);
}
}

namespace {

namespace fs = std::filesystem;
using rs::bench::g_heap_now;
using rs::bench::g_heap_peak;
using rs::bench::jpeg_bytes;
using rs::bench::write_png;
using rs::discovery::PictureHeader;
using rs::discovery::read_picture_header;

// A camera's photo: a JPEG with an EXIF block (orientation 1) in front of the picture.
std::string camera_jpeg(unsigned width, unsigned height) {
    const std::string bytes = jpeg_bytes(width, height);
    std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 26);
    std::string body = std::string("Exif\0\0", 6) + tiff;
    // A camera's EXIF block also holds a preview picture; its size is what matters here.
    body.append(20000, '\0');
    const std::size_t length = body.size() + 2;
    std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                          static_cast<char>(length & 0xFF) + body;
    return bytes.substr(0, 2) + segment + bytes.substr(2);
}

// 47 bytes of a JPEG whose EXIF segment claims 9,220: a file cut short, or made to probe.
std::string cut_exif_jpeg() {
    std::string bytes("\xFF\xD8\xFF\xE1\x24\x04"
                      "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
                      38);
    bytes.append(47 - bytes.size(), '\0');
    return bytes;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_tiff(const fs::path& path, unsigned width, unsigned height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<unsigned char> row(width * 3, 0x60);
    for (unsigned y = 0; y < height; ++y) {
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

class Files {
public:
    Files()
        : m_root("rs-bench-headers") {
        write_png(m_root / "ordinary.png", 4000, 3000);
        std::ofstream(m_root / "ordinary.jpg", std::ios::binary) << camera_jpeg(4000, 3000);
        write_tiff(m_root / "ordinary.tif", 4000, 3000);
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = static_cast<char>(4000 & 0xFF);
        tga[13] = static_cast<char>(4000 >> 8);
        tga[14] = static_cast<char>(3000 & 0xFF);
        tga[15] = static_cast<char>(3000 >> 8);
        tga[16] = 24;
        std::ofstream(m_root / "ordinary.tga", std::ios::binary) << tga;
        rs::test::write_png_with_large_chunks(m_root / "chunks-10GiB.png", 1250, 8u << 20);
        rs::test::write_tiff_with_strips(m_root / "strips-100M.tif", 64, 64, 100'000'000);
        rs::test::write_tiff_with_strips(m_root / "strips-100M-rows.tif", 64, 100'000'000,
                                         100'000'000);
        rs::test::write_tiff_with_large_values(m_root / "value-800MB.tif", 1, 800'000'000);
        rs::test::write_tiff_with_large_values(m_root / "values-500x500kB.tif", 500, 500'000);
        rs::test::write_jpeg_with_segments(m_root / "segments-10GiB.jpg", 160'000);
        std::ofstream(m_root / "cut-exif-47B.jpg", std::ios::binary) << cut_exif_jpeg();
        fs::create_directory(m_root / "DCIM");
        fs::create_directory(m_root / "cut");
        fs::create_directory(m_root / "png");
        const std::string photo = camera_jpeg(4000, 3000);
        const std::string cut = cut_exif_jpeg();
        write_png(m_root / "png" / "f_0001.png", 1920, 1080);
        const std::string frame = read_bytes(m_root / "png" / "f_0001.png");
        char name[32];
        for (int n = 1; n <= 1000; ++n) {
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", n);
            std::ofstream(m_root / "DCIM" / name, std::ios::binary) << photo;
            std::ofstream(m_root / "cut" / name, std::ios::binary) << cut;
            std::snprintf(name, sizeof name, "f_%04d.png", n);
            std::ofstream(m_root / "png" / name, std::ios::binary) << frame;
        }
    }
    fs::path operator/(const char* name) const { return m_root / name; }

private:
    rs::bench::BenchFolder m_root;
};

Files& files() {
    static Files made;
    return made;
}

void BM_ReadHeader(benchmark::State& state, const char* name) {
    const fs::path path = files() / name;
    long long peak = 0;
    bool read = false;
    for (auto _ : state) {
        state.PauseTiming();
        const long long before = g_heap_now.load();
        g_heap_peak = before;
        state.ResumeTiming();
        {
            rs::Result<PictureHeader> header = read_picture_header(path);
            read = header && header->refusal.empty();
            benchmark::DoNotOptimize(header);
        }
        state.PauseTiming();
        peak = std::max(peak, g_heap_peak.load() - before);
        state.ResumeTiming();
    }
    state.counters["peak_heap_kb"] = static_cast<double>(peak) / 1024.0;
    state.counters["read"] = read ? 1 : 0;
    state.SetLabel(read ? "read" : "refused");
}

// The render's walk over a folder of 1,000 frames: every frame's header.
void BM_FolderHeaders(benchmark::State& state, const char* folder, const char* pattern) {
    const fs::path dir = files() / folder;
    char name[32];
    for (auto _ : state) {
        int upright = 0;
        for (int n = 1; n <= 1000; ++n) {
            std::snprintf(name, sizeof name, pattern, n);
            rs::Result<PictureHeader> header = read_picture_header(dir / name);
            upright += header && header->orientation == rs::discovery::UPRIGHT ? 1 : 0;
        }
        benchmark::DoNotOptimize(upright);
    }
}

BENCHMARK_CAPTURE(BM_ReadHeader, ordinary_png, "ordinary.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, ordinary_jpeg, "ordinary.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, ordinary_tiff, "ordinary.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, ordinary_tga, "ordinary.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, png_10GiB_of_chunks, "chunks-10GiB.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, tiff_100M_strips, "strips-100M.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, tiff_100M_strips_and_rows, "strips-100M-rows.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, tiff_800MB_value, "value-800MB.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, tiff_500_values_of_500kB, "values-500x500kB.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, jpeg_10GiB_of_segments, "segments-10GiB.jpg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadHeader, jpeg_47B_claiming_9220B_of_exif, "cut-exif-47B.jpg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FolderHeaders, phone_folder_1000_jpeg, "DCIM", "IMG_%04d.jpg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FolderHeaders, cut_exif_1000_jpeg, "cut", "IMG_%04d.jpg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FolderHeaders, png_frames_1000, "png", "f_%04d.png")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
