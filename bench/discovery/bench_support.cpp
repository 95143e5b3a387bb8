/*
 * Keeps the heap tally that the benchmarks' allocation hooks feed through count_in and count_out,
 * and makes the pictures and scratch folders the benchmarks read. Each block counts at its usable
 * size both ways, so a block's arrival and its release cancel exactly. The peak only ever rises
 * here; callers set it back to the current total before each measured step.
 */
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <jpeglib.h>
#include <malloc.h>
#include <png.h>
#include <unistd.h>

namespace rs::bench {

std::atomic<long long> g_heap_now{0};
std::atomic<long long> g_heap_peak{0};

void count_in(void* block) {
    if (block == nullptr) {
        return;
    }
    // The total comes from the atomic add itself, so each thread sees its own sum; the loop
    // retries while another thread has left a lower peak, since a failed exchange reloads peak.
    const long long now = g_heap_now += static_cast<long long>(malloc_usable_size(block));
    long long peak = g_heap_peak.load();
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
    }
}

void count_out(void* block) {
    // Null is not counted, so freeing null leaves the tally unchanged.
    if (block != nullptr) {
        g_heap_now -= static_cast<long long>(malloc_usable_size(block));
    }
}

void write_png(const std::filesystem::path& path, unsigned width, unsigned height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width * 3; ++x) {
            // Byte x of row y is (x*7 + y*3) mod 256: row 1, byte 2 holds 17.
            row[x] = static_cast<png_byte>((x * 7 + y * 3) & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::string jpeg_bytes(unsigned width, unsigned height, JpegScans scans) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    // The library grows encoded itself and sets size only when compression finishes.
    jpeg_mem_dest(&info, &encoded, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (scans == JpegScans::Progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(width * 3);
    // Each jpeg_write_scanlines call advances next_scanline by one, so every row is written once;
    // byte 5 of row 2 holds 7.
    while (info.next_scanline < height) {
        for (unsigned x = 0; x < width * 3; ++x) {
            row[x] = static_cast<JSAMPLE>((x + info.next_scanline) & 0xFF);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied before destroy and free release the encoded buffer.
    std::string bytes(reinterpret_cast<const char*>(encoded), size);
    jpeg_destroy_compress(&info);
    std::free(encoded);
    return bytes;
}

BenchFolder::BenchFolder(const std::string& name) {
    const char* base = std::getenv("REELSMITH_BENCH_DIR");
    const std::filesystem::path base_dir =
        base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    std::string pattern = (base_dir / (name + "-XXXXXX")).string();
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    m_path = pattern;
}

BenchFolder::~BenchFolder() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace rs::bench
