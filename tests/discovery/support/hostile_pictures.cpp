/*
 * Builds pictures whose headers promise huge amounts of data while the file takes only a few
 * kilobytes on disk. SparseFile writes pieces at absolute offsets with pwrite, leaving the gaps
 * between them as holes that read back as zeros. Small helpers encode big- and little-endian
 * integers, PNG chunks with their CRC, and TIFF directory entries. Each writer lays out a header,
 * then the large claimed region as a hole, then whatever real data follows, computing every offset
 * from the sizes it declares.
 */
#include "discovery/support/hostile_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

namespace rs::test {

namespace {

// A file written in pieces at chosen places; what lies between them stays a hole.
class SparseFile {
public:
    // O_TRUNC drops any earlier file, so old bytes never show through the holes.
    explicit SparseFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (m_fd < 0) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    ~SparseFile() { ::close(m_fd); }
    // Copying is deleted so the descriptor is closed exactly once.
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    // pwrite takes its own offset, so pieces can go in any order; a short write counts as a
    // failure.
    void put(std::uint64_t at, const void* bytes, std::size_t length) {
        if (::pwrite(m_fd, bytes, length, static_cast<off_t>(at)) != static_cast<ssize_t>(length)) {
            throw std::runtime_error("cannot write a sparse file");
        }
    }
    void put(std::uint64_t at, const std::string& bytes) { put(at, bytes.data(), bytes.size()); }
    // Growing the length without writing leaves the new tail as a hole of zeros.
    void resize(std::uint64_t length) {
        if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
            throw std::runtime_error("cannot size a sparse file");
        }
    }

private:
    int m_fd;
};

// Most significant byte first, as PNG stores its numbers: 64 becomes 00 00 00 40.
std::string big_endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Least significant byte first, keeping only the lowest `bytes` bytes: little_endian(8, 4) gives
// 08 00 00 00.
std::string little_endian(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
}

// The length counts only the data, while the CRC covers the type and the data, as a PNG chunk is
// laid out.
std::string png_chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc);
}

// One 8-bit grey picture of `width` x `height` as the data of an IDAT chunk.
std::string png_grey_data(std::uint32_t width, std::uint32_t height) {
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each scanline starts with filter byte 0, meaning no filtering, before its `width` grey
        // samples.
        raw += '\0';
        raw.append(width, '\x80');
    }
    // compressBound gives room for the worst case; compress writes the real size back into length,
    // and the buffer is cut to it.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(length);
    return packed;
}

// A TIFF directory entry in little-endian order.
std::string tiff_entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                       std::uint32_t value) {
    // Twelve bytes: tag, type, count, then a four-byte field that holds the value itself or, when
    // the values do not fit, their offset.
    return little_endian(tag, 2) + little_endian(type, 2) + little_endian(count, 4) +
           little_endian(value, 4);
}

constexpr std::uint16_t SHORT = 3;
constexpr std::uint16_t LONG = 4;
constexpr std::uint16_t UNDEFINED = 7;

} // namespace

void write_png_with_large_chunks(const std::filesystem::path& path, std::uint32_t count,
                                 std::uint32_t bytes) {
    SparseFile file(path);
    // The PNG signature, then an IHDR of 64x48 with bit depth 8, colour type 0 (grey) and zero
    // compression, filter and interlace methods.
    std::string head = "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", big_endian(64) + big_endian(48) +
                                                                   std::string("\x08\0\0\0\0", 5));
    file.put(0, head);
    std::uint64_t at = head.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        // An ancillary, private, safe-to-copy type that no reader knows; its data and CRC are
        // left as a hole.
        file.put(at, big_endian(bytes) + "rsHu");
        // Each chunk takes a four-byte length, a four-byte type, `bytes` of data and a four-byte
        // CRC; 1,250 chunks of 8 MiB put the IDAT about 10 GiB into the file.
        at += 8 + std::uint64_t{bytes} + 4;
    }
    std::string tail = png_chunk("IDAT", png_grey_data(64, 48)) + png_chunk("IEND", "");
    file.put(at, tail);
}

void write_tiff_with_strips(const std::filesystem::path& path, std::uint32_t width,
                            std::uint32_t height, std::uint32_t strips) {
    SparseFile file(path);
    // With more strips than rows the division gives 0, raised to 1: 48 rows over 100 million
    // strips makes strips of one row.
    const std::uint32_t rows_per_strip = std::max<std::uint32_t>(1, height / strips);
    // The tables start at 4096, past the 122 bytes of header and nine-entry directory; at 4 bytes
    // per strip, 100 million strips put the pixel data about 800 MB in.
    const std::uint64_t offsets_at = 4096;
    const std::uint64_t counts_at = offsets_at + std::uint64_t{4} * strips;
    const std::uint64_t data_at = counts_at + std::uint64_t{4} * strips;
    std::string directory = little_endian(9, 2);
    // Tags 256 to 279 are width, height, bits per sample, compression, photometric interpretation,
    // strip offsets, samples per pixel, rows per strip and strip byte counts; with a count above
    // one the two strip entries point at their tables.
    directory += tiff_entry(256, LONG, 1, width);
    directory += tiff_entry(257, LONG, 1, height);
    directory += tiff_entry(258, SHORT, 1, 8);
    directory += tiff_entry(259, SHORT, 1, 1);
    directory += tiff_entry(262, SHORT, 1, 1);
    directory += tiff_entry(273, LONG, strips, static_cast<std::uint32_t>(offsets_at));
    directory += tiff_entry(277, SHORT, 1, 1);
    directory += tiff_entry(278, LONG, 1, rows_per_strip);
    directory += tiff_entry(279, LONG, strips, static_cast<std::uint32_t>(counts_at));
    directory += little_endian(0, 4);
    file.put(0, std::string("II*\0", 4) + little_endian(8, 4) + directory);
    // The first strip is real; the rest of both tables is a hole of zeros.
    file.put(offsets_at, little_endian(data_at, 4));
    file.put(counts_at, little_endian(std::uint64_t{width} * rows_per_strip, 4));
    // Only the first strip's bytes are added to the length, and they too stay a hole.
    file.resize(data_at + std::uint64_t{width} * rows_per_strip);
}

void write_tiff_with_one_strip_entry(const std::filesystem::path& path, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t rows_per_strip) {
    SparseFile file(path);
    // A one-bit row takes width/8 bytes rounded up: 16 pixels give 2 bytes, times 2,730 rows gives
    // 5,460 bytes.
    const std::uint32_t strip_bytes = (width + 7) / 8 * rows_per_strip;
    std::string directory = little_endian(8, 2);
    // The strip follows the header and the eight-entry directory: 8 + 2 + 8 × 12 + 4 = 110.
    const std::uint32_t data_at = 8 + 2 + 12 * 8 + 4;
    directory += tiff_entry(256, LONG, 1, width);
    directory += tiff_entry(257, LONG, 1, height);
    directory += tiff_entry(258, SHORT, 1, 1);
    directory += tiff_entry(259, SHORT, 1, 1);
    directory += tiff_entry(262, SHORT, 1, 1);
    // With count 1 the offset and the byte count sit in the entries themselves, not in tables.
    directory += tiff_entry(273, LONG, 1, data_at);
    directory += tiff_entry(278, LONG, 1, rows_per_strip);
    directory += tiff_entry(279, LONG, 1, strip_bytes);
    directory += little_endian(0, 4);
    file.put(0, std::string("II*\0", 4) + little_endian(8, 4) + directory);
    file.put(data_at, std::string(strip_bytes, '\x55'));
}

void write_tiff_with_large_values(const std::filesystem::path& path, std::uint32_t count,
                                  std::uint32_t bytes) {
    SparseFile file(path);
    constexpr std::uint32_t WIDTH = 64;
    constexpr std::uint32_t HEIGHT = 48;
    const std::uint32_t entries = 9 + count;
    // Header, entry count, all entries and the four-byte next-directory link come first; the
    // private values then sit back to back, followed by the pixels.
    const std::uint64_t values_at = 8 + 2 + std::uint64_t{12} * entries + 4;
    const std::uint64_t pixels_at = values_at + std::uint64_t{count} * bytes;
    std::string directory = little_endian(entries, 2);
    directory += tiff_entry(256, LONG, 1, WIDTH);
    directory += tiff_entry(257, LONG, 1, HEIGHT);
    directory += tiff_entry(258, SHORT, 1, 8);
    directory += tiff_entry(259, SHORT, 1, 1);
    directory += tiff_entry(262, SHORT, 1, 1);
    directory += tiff_entry(273, LONG, 1, static_cast<std::uint32_t>(pixels_at));
    directory += tiff_entry(277, SHORT, 1, 1);
    directory += tiff_entry(278, LONG, 1, HEIGHT);
    directory += tiff_entry(279, LONG, 1, WIDTH * HEIGHT);
    // Private tags, numbered upwards from 65000 in increasing order (so at most 535 of them).
    for (std::uint32_t i = 0; i < count; ++i) {
        // Type UNDEFINED with a count of `bytes` does not fit in four bytes, so the field is an
        // offset into the values region, which stays a hole.
        directory += tiff_entry(static_cast<std::uint16_t>(65000 + i), UNDEFINED, bytes,
                                static_cast<std::uint32_t>(values_at + std::uint64_t{i} * bytes));
    }
    directory += little_endian(0, 4);
    file.put(0, std::string("II*\0", 4) + little_endian(8, 4) + directory);
    file.put(pixels_at, std::string(WIDTH * HEIGHT, '\x80'));
}

void write_jpeg_with_segments(const std::filesystem::path& path, std::uint32_t count) {
    // A real picture, made in memory.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates the output buffer and fills in encoded and encoded_size as
    // compression finishes; it is copied into a string and then freed.
    unsigned char* encoded = nullptr;
    unsigned long encoded_size = 0;
    jpeg_mem_dest(&info, &encoded, &encoded_size);
    info.image_width = 64;
    info.image_height = 48;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(64 * 3, 100);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string picture(reinterpret_cast<const char*>(encoded), encoded_size);
    jpeg_destroy_compress(&info);
    std::free(encoded);

    SparseFile file(path);
    // The first two bytes are the start-of-image marker; the segments go straight after it, before
    // the rest of the real picture.
    file.put(0, picture.substr(0, 2));
    std::uint64_t at = 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        // An APP2 segment of the largest length; its content is a hole.
        file.put(at, std::string("\xFF\xE2\xFF\xFF", 4));
        // The length field counts itself, so each segment takes its 2 marker bytes plus 0xFFFF;
        // 1,000 segments add about 64 MiB.
        at += 2 + 0xFFFF;
    }
    file.put(at, picture.substr(2));
}

} // namespace rs::test
