/*
 * Reads and writes big-endian integers at byte offsets, and splits a byte range into consecutive
 * MP4 boxes by their size headers. parse_boxes is the base of the rest: parse_children applies it
 * to a box's content, and first_box searches its result.
 */
#include "spherical/box_reader.h"

#include <algorithm>

namespace rs::spherical {

std::uint32_t read_u32(ByteView bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        // Most significant byte first: the bytes 00 00 01 00 give 256.
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

std::uint64_t read_u64(ByteView bytes, std::uint64_t at) {
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < 8; ++i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

void write_u32(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) {
    for (std::uint64_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
    }
}

void write_u64(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint64_t value) {
    for (std::uint64_t i = 0; i < 8; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
    }
}

std::vector<BoxSpan> parse_boxes(ByteView bytes, std::uint64_t start, std::uint64_t end) {
    std::vector<BoxSpan> boxes;
    end = std::min<std::uint64_t>(end, bytes.size());
    // Differences only, so no sum can wrap around on hostile sizes.
    while (start <= end && end - start >= 8) {
        BoxSpan box;
        box.offset = start;
        std::uint64_t size = read_u32(bytes, start);
        if (size == 0) {
            size = end - start;
        } else if (size == 1) {
            if (end - start < 16) {
                break;
            }
            size = read_u64(bytes, start + 8);
            box.header_length = 16;
        }
        // A box that does not fit stops the walk rather than failing it: with end 100 and start
        // 90, a stored size of 20 ends the list, and the boxes found so far are returned.
        if (size < box.header_length || size > end - start) {
            break;
        }
        box.size = size;
        // The four type bytes lie inside the buffer, since at least eight bytes remain before the
        // clamped end.
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start + 4), 4, box.type.begin());
        boxes.push_back(box);
        start += size;
    }
    return boxes;
}

std::vector<BoxSpan> parse_children(ByteView bytes, const BoxSpan& box) {
    return parse_boxes(bytes, box.content_start(), box.end());
}

const BoxSpan* first_box(const std::vector<BoxSpan>& boxes, std::string_view four_cc) {
    auto found = std::find_if(boxes.begin(), boxes.end(),
                              [&](const BoxSpan& box) { return box.is(four_cc); });
    // The pointer refers into `boxes` and stays valid only while that vector lives and is
    // unchanged.
    return found == boxes.end() ? nullptr : &*found;
}

} // namespace rs::spherical
