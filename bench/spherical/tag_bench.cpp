// Tagging cost against file size and index size. The media data is a hole in a sparse file (it is
// never read); the index is a full HEVC track index whose sample tables fill it to the wanted size.
//
// The files live in $REELSMITH_BENCH_DIR (default /tmp/reelsmith-bench) and are made once; each
// iteration puts the untagged index back before it is timed. Counters: bytes the process read and
// wrote through system calls during the tagging (/proc/self/io rchar and wchar).
//
// With $REELSMITH_TAG_SOURCE naming an untagged file the encoder wrote (index last, as
// bench/spherical/real_source.sh makes it), BM_TagRealFile also tags that file's own index behind
// its media data grown by a hole to 2 GiB; the index's chunk offsets stay right, since the real
// media data stays where it was and only the hole follows it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "spherical/spherical_tag.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

void put_u32(Bytes& out, std::uint64_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

Bytes box(std::string_view type, const Bytes& payload) {
    Bytes out;
    put_u32(out, payload.size() + 8);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// An index of about `target` bytes: one HEVC track whose sample size and chunk offset tables
// describe the samples of the media data.
Bytes make_index(std::uint64_t target, std::uint64_t media_start, std::uint64_t media_size) {
    const std::uint64_t samples = target / 8;
    Bytes stsz(12, 0);
    stsz[8] = static_cast<std::uint8_t>(samples >> 24);
    stsz[9] = static_cast<std::uint8_t>(samples >> 16);
    stsz[10] = static_cast<std::uint8_t>(samples >> 8);
    stsz[11] = static_cast<std::uint8_t>(samples);
    Bytes stco(8, 0);
    put_u32(stco, 0);
    const std::uint64_t sample_size = samples ? media_size / samples : 0;
    for (std::uint64_t i = 0; i < samples; ++i) {
        put_u32(stsz, sample_size);
        put_u32(stco, (media_start + i * sample_size) & 0xffffffffU);
    }
    stco[4] = stsz[8];
    stco[5] = stsz[9];
    stco[6] = stsz[10];
    stco[7] = stsz[11];

    Bytes entry(78, 0);
    entry[7] = 1;
    entry[25] = 0x0f; // width 3840 (0x0f00)
    entry[27] = 0x07; // height 1920 (0x0780)
    entry[26] = 0x00;
    entry[75] = 24;
    entry[76] = entry[77] = 0xff;
    entry.insert(entry.end(), {0, 0, 0, 31, 'h', 'v', 'c', 'C'});
    entry.resize(entry.size() + 23, 0);
    Bytes stsd_payload = {0, 0, 0, 0, 0, 0, 0, 1};
    const Bytes hvc1 = box("hvc1", entry);
    stsd_payload.insert(stsd_payload.end(), hvc1.begin(), hvc1.end());

    Bytes hdlr(8, 0);
    hdlr.insert(hdlr.end(), {'v', 'i', 'd', 'e'});
    hdlr.resize(hdlr.size() + 12, 0);
    const std::string name = "VideoHandler";
    hdlr.insert(hdlr.end(), name.begin(), name.end());
    hdlr.push_back(0);

    const Bytes stbl = box("stbl", join({box("stsd", stsd_payload), box("stts", Bytes(16, 0)),
                                         box("stsz", stsz), box("stco", stco)}));
    const Bytes minf = box("minf", join({box("vmhd", Bytes(12, 0)), stbl}));
    const Bytes mdia = box("mdia", join({box("mdhd", Bytes(24, 0)), box("hdlr", hdlr), minf}));
    const Bytes trak = box("trak", join({box("tkhd", Bytes(84, 0)), mdia}));
    return box("moov", join({box("mvhd", Bytes(100, 0)), trak}));
}

struct BenchFile {
    fs::path path;
    std::uint64_t index_at = 0;
    Bytes index;
};

fs::path bench_dir() {
    const char* dir = std::getenv("REELSMITH_BENCH_DIR");
    return dir && *dir ? fs::path(dir) : fs::path("/tmp/reelsmith-bench");
}

// ftyp, an mdat of `media_size` bytes left as a hole, and the index.
BenchFile make_file(std::uint64_t media_size, std::uint64_t index_size) {
    BenchFile file;
    fs::create_directories(bench_dir());
    file.path = bench_dir() /
                ("tag-" + std::to_string(media_size) + "-" + std::to_string(index_size) + ".mp4");
    Bytes head = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'});
    // The 64-bit size form, so the media data can pass 4 GiB.
    head.insert(head.end(), {0, 0, 0, 1, 'm', 'd', 'a', 't'});
    const std::uint64_t mdat_size = media_size + 16;
    for (int shift = 56; shift >= 0; shift -= 8) {
        head.push_back(static_cast<std::uint8_t>(mdat_size >> shift));
    }
    file.index_at = head.size() + media_size;
    file.index = make_index(index_size, head.size(), media_size);

    std::ofstream(file.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(head.data()),
               static_cast<std::streamsize>(head.size()));
    fs::resize_file(file.path, file.index_at);
    return file;
}

// Puts the untagged index back at the end of the file.
void restore(const BenchFile& file) {
    int fd = ::open(file.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(file.index_at)) != 0 ||
        ::pwrite(fd, file.index.data(), file.index.size(), static_cast<off_t>(file.index_at)) !=
            static_cast<ssize_t>(file.index.size())) {
        throw std::runtime_error("cannot restore " + file.path.string());
    }
    ::close(fd);
}

struct IoCount {
    std::uint64_t read = 0;
    std::uint64_t written = 0;
};

IoCount io_count() {
    std::ifstream in("/proc/self/io");
    IoCount count;
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") {
            count.read = value;
        } else if (key == "wchar:") {
            count.written = value;
        }
    }
    return count;
}

std::uint64_t read_u32_at(const Bytes& bytes, std::uint64_t at) {
    return (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
           (std::uint64_t{bytes[at + 2]} << 8) | std::uint64_t{bytes[at + 3]};
}

// The encoder's own file with `pad` more bytes of media data, left as a hole, before its index.
BenchFile make_real_file(const fs::path& source, std::uint64_t pad) {
    std::ifstream in(source, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint64_t mdat = 0;
    std::uint64_t mdat_end = 0;
    std::uint64_t moov = 0;
    bool found_mdat = false;
    bool found_moov = false;
    for (std::uint64_t at = 0; at + 8 <= bytes.size();) {
        const std::uint64_t size = read_u32_at(bytes, at);
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (size < 8 || at + size > bytes.size()) {
            throw std::runtime_error(source.string() + ": not a file of plain 32-bit boxes");
        }
        if (type == "mdat") {
            mdat = at;
            mdat_end = at + size;
            found_mdat = true;
        } else if (type == "moov") {
            moov = at;
            found_moov = true;
        }
        at += size;
    }
    if (!found_mdat || !found_moov || moov != mdat_end ||
        read_u32_at(bytes, moov) != bytes.size() - moov ||
        read_u32_at(bytes, mdat) + pad > 0xffffffffU) {
        throw std::runtime_error(source.string() + ": needs media data followed by the index last");
    }

    BenchFile file;
    fs::create_directories(bench_dir());
    file.path = bench_dir() / ("tag-real-" + std::to_string(pad) + ".mp4");
    Bytes head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(mdat_end));
    const std::uint64_t mdat_size = read_u32_at(bytes, mdat) + pad;
    for (int i = 0; i < 4; ++i) {
        head[mdat + static_cast<std::uint64_t>(i)] =
            static_cast<std::uint8_t>(mdat_size >> (24 - 8 * i));
    }
    file.index_at = mdat_end + pad;
    file.index.assign(bytes.begin() + static_cast<std::ptrdiff_t>(moov), bytes.end());
    std::ofstream(file.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(head.data()),
               static_cast<std::streamsize>(head.size()));
    fs::resize_file(file.path, file.index_at);
    return file;
}

void run_tagging(benchmark::State& state, const BenchFile& file) {
    IoCount total;
    for (auto _ : state) {
        state.PauseTiming();
        restore(file);
        const IoCount before = io_count();
        state.ResumeTiming();
        rs::Status status = rs::spherical::tag_spherical_file(file.path);
        state.PauseTiming();
        const IoCount after = io_count();
        if (!status) {
            state.SkipWithError(status.error().c_str());
            break;
        }
        // The counter reads /proc/self/io itself; take its own read out of the count.
        total.read += after.read - before.read;
        total.written += after.written - before.written;
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(file.index_at + file.index.size()) / 1e6;
    state.counters["index_KB"] = static_cast<double>(file.index.size()) / 1e3;
    state.counters["read_KB"] = static_cast<double>(total.read) / iterations / 1e3;
    state.counters["written_KB"] = static_cast<double>(total.written) / iterations / 1e3;
    fs::remove(file.path);
}

void BM_TagFile(benchmark::State& state) {
    const auto media_size = static_cast<std::uint64_t>(state.range(0)) << 20;
    const auto index_size = static_cast<std::uint64_t>(state.range(1)) << 10;
    run_tagging(state, make_file(media_size, index_size));
}

void BM_TagRealFile(benchmark::State& state) {
    run_tagging(state, make_real_file(std::getenv("REELSMITH_TAG_SOURCE"),
                                      static_cast<std::uint64_t>(state.range(0)) << 20));
}

} // namespace

// Media data in MiB (2048: a 2 GiB file), index in KiB.
BENCHMARK(BM_TagFile)
    ->ArgNames({"media_MiB", "index_KiB"})
    ->Args({2, 64})
    ->Args({2048, 64})
    ->Args({2048, 1024})
    ->Args({2048, 16384})
    ->Args({2048, 131072})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const char* source = std::getenv("REELSMITH_TAG_SOURCE");
    if (source != nullptr && *source != '\0') {
        // Hole in MiB: the encoder's file grown to about 2 GiB.
        benchmark::RegisterBenchmark("BM_TagRealFile", BM_TagRealFile)
            ->ArgName("hole_MiB")
            ->Arg(2)
            ->Arg(2048)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
