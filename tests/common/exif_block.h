#pragma once

// EXIF blocks as cameras and editors write them, and as files built to probe a reader write them:
// a TIFF header, directories of entries, values too long for an entry after each directory, and
// entries that point to further directories. Put in a JPEG by an APP1 segment.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace rs::test {

enum ExifType : std::uint16_t {
    EXIF_BYTE = 1,
    EXIF_ASCII = 2,
    EXIF_SHORT = 3,
    EXIF_LONG = 4,
    EXIF_RATIONAL = 5,
    EXIF_SBYTE = 6,
    EXIF_UNDEFINED = 7,
    EXIF_SSHORT = 8,
    EXIF_SLONG = 9,
    EXIF_SRATIONAL = 10,
    EXIF_FLOAT = 11,
    EXIF_DOUBLE = 12,
};

inline constexpr std::uint16_t ORIENTATION_TAG = 0x0112;
inline constexpr std::uint16_t EXIF_POINTER_TAG = 0x8769;
inline constexpr std::uint16_t GPS_POINTER_TAG = 0x8825;
inline constexpr std::uint16_t INTEROPERABILITY_POINTER_TAG = 0xA005;

// `value` in `bytes` bytes of the block's byte order.
inline std::string exif_number(std::uint64_t value, int bytes, bool little) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
        text += static_cast<char>((value >> shift) & 0xFF);
    }
    return text;
}

inline std::string exif_double(double value, bool little) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return exif_number(bits, 8, little);
}

// One entry. Its values' bytes stand in the entry when they are four or fewer, else after the
// directory at an offset the entry holds. An entry that points to directory `points_to` (an index
// into the block's directories) holds that directory's offset instead; `offset` instead holds an
// offset of the test's choosing.
struct ExifEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::string value;
    int points_to = -1;
    std::int64_t offset = -1;
};

struct ExifDirectory {
    std::vector<ExifEntry> entries;
    // The next directory's index, or -1.
    int next = -1;
    // An entry count other than the true one, or -1.
    int declared = -1;
};

// The block: "II" or "MM", 42, the offset of the first directory (after `gap` bytes of zeros
// behind the header), then every directory with the values that follow it.
inline std::string exif_block(const std::vector<ExifDirectory>& directories, bool little = true,
                              std::size_t gap = 0) {
    auto long_value = [](const ExifEntry& entry) {
        return entry.points_to < 0 && entry.offset < 0 && entry.value.size() > 4;
    };
    std::vector<std::size_t> offsets;
    std::size_t at = 8 + gap;
    for (const ExifDirectory& directory : directories) {
        offsets.push_back(at);
        at += 2 + 12 * directory.entries.size() + 4;
        for (const ExifEntry& entry : directory.entries) {
            at += long_value(entry) ? entry.value.size() : 0;
        }
    }
    std::string block =
        (little ? std::string("II") : std::string("MM")) + exif_number(42, 2, little) +
        exif_number(directories.empty() ? 0 : offsets[0], 4, little) + std::string(gap, '\0');
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const ExifDirectory& directory = directories[d];
        const std::size_t count = directory.declared >= 0
                                      ? static_cast<std::size_t>(directory.declared)
                                      : directory.entries.size();
        block += exif_number(count, 2, little);
        std::string values;
        std::size_t values_at = offsets[d] + 2 + 12 * directory.entries.size() + 4;
        for (const ExifEntry& entry : directory.entries) {
            block += exif_number(entry.tag, 2, little) + exif_number(entry.type, 2, little) +
                     exif_number(entry.count, 4, little);
            if (entry.points_to >= 0) {
                block += exif_number(offsets[static_cast<std::size_t>(entry.points_to)], 4, little);
            } else if (entry.offset >= 0) {
                block += exif_number(static_cast<std::uint64_t>(entry.offset), 4, little);
            } else if (long_value(entry)) {
                block += exif_number(values_at + values.size(), 4, little);
                values += entry.value;
            } else {
                std::string inline_value = entry.value;
                inline_value.resize(4, '\0');
                block += inline_value;
            }
        }
        block += exif_number(
            directory.next >= 0 ? offsets[static_cast<std::size_t>(directory.next)] : 0, 4, little);
        block += values;
    }
    return block;
}

// An orientation entry of one value of an integer type.
inline ExifEntry orientation_entry(std::uint16_t type, std::int64_t value, bool little = true) {
    int bytes = 2;
    if (type == EXIF_BYTE || type == EXIF_SBYTE || type == EXIF_UNDEFINED) {
        bytes = 1;
    } else if (type == EXIF_LONG || type == EXIF_SLONG) {
        bytes = 4;
    }
    return {ORIENTATION_TAG, type, 1,
            exif_number(static_cast<std::uint64_t>(value), bytes, little)};
}

// An APP1 segment holding the block behind its mark.
inline std::string app1_segment(const std::string& block,
                                std::string_view mark = std::string_view("Exif\0\0", 6)) {
    const std::size_t length = 2 + mark.size() + block.size();
    return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + std::string(mark) + block;
}

// A JPEG's bytes with the segments put right after its start marker, in order.
inline std::string with_segments(const std::string& jpeg,
                                 const std::vector<std::string>& segments) {
    std::string bytes = jpeg.substr(0, 2);
    for (const std::string& segment : segments) {
        bytes += segment;
    }
    return bytes + jpeg.substr(2);
}

} // namespace rs::test
