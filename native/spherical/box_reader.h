#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rs::spherical {

// One box found in a byte range of an MP4 file or its index.
struct BoxSpan {
    std::uint64_t offset = 0; // first header byte
    std::uint64_t size = 0;   // whole box with header; a stored 0 becomes the rest of the range
    std::uint8_t header_length = 8; // 16 when the 64-bit size form is used
    std::array<char, 4> type{};

    bool is(std::string_view four_cc) const {
        return four_cc.size() == 4 && std::string_view(type.data(), 4) == four_cc;
    }
    std::uint64_t content_start() const { return offset + header_length; }
    std::uint64_t end() const { return offset + size; }
};

using ByteView = std::span<const std::uint8_t>;

// Big-endian numbers; the caller makes sure the bytes are there.
std::uint32_t read_u32(ByteView bytes, std::uint64_t at);
std::uint64_t read_u64(ByteView bytes, std::uint64_t at);
void write_u32(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value);
void write_u64(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint64_t value);

// The boxes lying one after the other from `start`, up to the first that does not fit before
// `end` (clamped to the buffer). Never reads outside `bytes`.
std::vector<BoxSpan> parse_boxes(ByteView bytes, std::uint64_t start, std::uint64_t end);

// The child boxes of `box`.
std::vector<BoxSpan> parse_children(ByteView bytes, const BoxSpan& box);

// The first box of the given type, or null.
const BoxSpan* first_box(const std::vector<BoxSpan>& boxes, std::string_view four_cc);

} // namespace rs::spherical
