#pragma once

// Pictures in layouts the encoder shows wrongly or not at all, made from their bytes: layouts
// that real writers produce and that the usual tools will not write on request.

#include <cstddef>
#include <cstdint>
#include <string>

namespace rs::test {

// `value` in `bytes` bytes, least significant first.
inline std::string little_endian_number(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
}

// An RGB TIFF of one uncompressed strip of mid grey without its rows per strip, which the format
// allows and some writers leave out.
inline std::string tiff_without_rows_per_strip(std::uint16_t width, std::uint16_t height) {
    auto entry = [](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        return little_endian_number(tag, 2) + little_endian_number(type, 2) +
               little_endian_number(1, 4) + little_endian_number(value, 4);
    };
    constexpr std::uint16_t SHORT = 3;
    constexpr std::uint16_t LONG = 4;
    constexpr std::uint32_t ENTRIES = 7;
    const std::uint32_t data_at = 8 + 2 + 12 * ENTRIES + 4;
    const std::uint32_t data_size = std::uint32_t{width} * height * 3;
    return std::string("II*\0", 4) + little_endian_number(8, 4) + little_endian_number(ENTRIES, 2) +
           entry(256, SHORT, width) + entry(257, SHORT, height) + entry(259, SHORT, 1) +
           entry(262, SHORT, 2) + entry(273, LONG, data_at) + entry(277, SHORT, 3) +
           entry(279, LONG, data_size) + little_endian_number(0, 4) +
           std::string(data_size, '\x80');
}

// A little-endian TIFF's bytes with one entry taken out of its first directory, as writers that
// leave the entry out write it; unchanged when there is no such entry. What follows the directory
// stays in place.
inline std::string without_first_directory_entry(std::string tiff, std::uint16_t tag) {
    auto number = [&tiff](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(tiff[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    if (tiff.size() < 8 || tiff.compare(0, 4, std::string("II*\0", 4)) != 0) {
        return tiff;
    }
    const std::size_t directory = number(4, 4);
    const std::uint32_t count = number(directory, 2);
    const std::size_t end = directory + 2 + 12 * std::size_t{count} + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + 12 * std::size_t{i};
        if (number(entry, 2) == tag) {
            // The later entries and the next directory's offset move up by one entry.
            tiff.erase(entry, 12);
            tiff.insert(end - 12, std::string(12, '\0'));
            tiff.replace(directory, 2, little_endian_number(count - 1, 2));
            return tiff;
        }
    }
    return tiff;
}

// A JPEG's bytes with an Adobe marker saying its components are RGB (colour transform 0) put
// right after its frame header, where some editors write it: viewers then decode the picture as
// RGB, while the encoder has already taken it for YCbCr.
inline std::string marked_as_rgb_after_its_frame(const std::string& jpeg) {
    const std::string adobe = std::string("\xFF\xEE\x00\x0E"
                                          "Adobe\x00\x64\x00\x00\x00\x00\x00",
                                          16);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos) {
        return jpeg;
    }
    const std::size_t length = static_cast<unsigned char>(jpeg[frame + 2]) << 8 |
                               static_cast<unsigned char>(jpeg[frame + 3]);
    std::string marked = jpeg;
    marked.insert(frame + 2 + length, adobe);
    return marked;
}

// A colour-mapped TGA whose indices take two bytes each, which the encoder reads as one.
inline std::string tga_with_wide_indices(std::uint16_t width, std::uint16_t height) {
    std::string tga(18, '\0');
    tga[1] = 1;  // a colour map
    tga[2] = 1;  // colour-mapped
    tga[5] = 2;  // of two entries
    tga[7] = 24; // of three bytes
    tga[12] = static_cast<char>(width & 0xFF);
    tga[13] = static_cast<char>(width >> 8);
    tga[14] = static_cast<char>(height & 0xFF);
    tga[15] = static_cast<char>(height >> 8);
    tga[16] = 16; // two-byte indices
    return tga + std::string(6, '\x7F') + std::string(std::size_t{width} * height * 2, '\0');
}

} // namespace rs::test
