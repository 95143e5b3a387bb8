#pragma once

// A file's bytes, read whole and written back, and a PNG's chunks found among them: for tests
// that damage or edit a picture the way real files come damaged.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rs::test {

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The four bytes at `at`, most significant first.
inline std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
}

// Where the chunks of `type` start (their length fields) in a PNG file: the first one, and the
// last one; npos when there is none.
inline std::size_t first_png_chunk(const std::string& png, const std::string& type) {
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + big_endian(png, at)) {
        if (png.compare(at + 4, 4, type) == 0) {
            return at;
        }
    }
    return std::string::npos;
}

inline std::size_t last_png_chunk(const std::string& png, const std::string& type) {
    std::size_t found = std::string::npos;
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + big_endian(png, at)) {
        if (png.compare(at + 4, 4, type) == 0) {
            found = at;
        }
    }
    return found;
}

} // namespace rs::test
