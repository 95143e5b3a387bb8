// The whole-picture check, which the render runs on a sequence's frames when the encoder has
// complained: an ordinary 1080p frame of each format that is decoded whole, against files of a few
// kilobytes whose header claims hundreds of millions of pixels: a progressive JPEG, and TIFF files
// whose strips hold no data.
//
// Files are made once in a fresh folder under $REELSMITH_BENCH_DIR (default: the system temporary
// folder) and removed at the end. Each iteration checks one file as the render does.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include "bench_support.h"
#include "discovery/picture_check.h"
#include "discovery/support/hostile_pictures.h"

namespace {

namespace fs = std::filesystem;
using rs::discovery::read_whole_picture;

void write_tiff(const fs::path& path, unsigned width, unsigned height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<unsigned char> row(width * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < row.size(); ++x) {
            row[x] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

// A 64x48 progressive JPEG whose header claims 18,696 x 11,776 pixels: a few hundred bytes that
// a reader would hold as 660 MB of coefficients.
std::string progressive_claim() {
    std::string bytes = rs::bench::jpeg_bytes(64, 48, rs::bench::JpegScans::Progressive);
    const std::size_t frame = bytes.find("\xFF\xC2");
    bytes.replace(frame + 5, 4, std::string("\x2E\x00\x49\x08", 4));
    return bytes;
}

class Files {
public:
    Files()
        : m_root("rs-bench-check") {
        rs::bench::write_png(m_root / "frame.png", 1920, 1080);
        std::ofstream(m_root / "frame.jpg", std::ios::binary) << rs::bench::jpeg_bytes(1920, 1080);
        write_tiff(m_root / "frame.tif", 1920, 1080);
        std::ofstream(m_root / "claim.jpg", std::ios::binary) << progressive_claim();
        // 16 x 553,712,903 one-bit pixels in 202,826 strips of 2,730 rows, in 5.5 KB.
        rs::test::write_tiff_with_one_strip_entry(m_root / "rows-553M.tif", 16, 553'712'903, 2730);
        // Within the size bound: a million strips of one row, only the first with data.
        rs::test::write_tiff_with_one_strip_entry(m_root / "strips-1M.tif", 16, 1'000'000, 1);
    }
    fs::path operator/(const char* name) const { return m_root / name; }

private:
    rs::bench::BenchFolder m_root;
};

Files& files() {
    static Files made;
    return made;
}

void BM_WholePicture(benchmark::State& state, const char* name) {
    const fs::path path = files() / name;
    bool whole = false;
    for (auto _ : state) {
        rs::Status checked = read_whole_picture(path);
        whole = checked.has_value();
        benchmark::DoNotOptimize(checked);
    }
    state.SetLabel(whole ? "whole" : "not whole");
}

} // namespace

BENCHMARK_CAPTURE(BM_WholePicture, frame_1080p_png, "frame.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePicture, frame_1080p_jpeg, "frame.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePicture, frame_1080p_tiff, "frame.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePicture, jpeg_progressive_220M_pixels_claimed, "claim.jpg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePicture, tiff_553M_rows_one_strip_entry, "rows-553M.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePicture, tiff_1M_strips_one_with_data, "strips-1M.tif")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
