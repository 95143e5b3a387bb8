/*
 * Checks parse_boxes on hand-built buffers, which lists the boxes lying between a start and an end
 * offset. Each case renders the result through listing as "type@offset+size/header " entries, so
 * one string compare covers every field of every box found. The cases cover plain 8-byte headers,
 * 64-bit sizes and stored size 0. They also cover ranges that are cut, clamped or inverted, and
 * sizes that are too small or would wrap, where parsing stops and keeps only the boxes before the
 * bad one.
 */
#include <string>

#include <gtest/gtest.h>

#include "spherical/box_reader.h"
#include "spherical/support/mp4_fixture.h"

namespace rs::spherical {
namespace {

using test::box;
using test::box64;
using test::Bytes;
using test::concat;
using test::open_box;
using test::zeros;

// Joins every span as type@offset+size/header with a trailing space; for example, a 16-byte ftyp
// at offset 0 with an 8-byte header gives "ftyp@0+16/8 ".
std::string listing(const std::vector<BoxSpan>& boxes) {
    std::string out;
    for (const BoxSpan& b : boxes) {
        out += std::string(b.type.data(), 4) + "@" + std::to_string(b.offset) + "+" +
               std::to_string(b.size) + "/" + std::to_string(b.header_length) + " ";
    }
    return out;
}

// Overwrites the 4 bytes at `at` with `size` in big-endian order, the way a box header stores its
// 32-bit size; the buffer is taken by value, so the caller's copy is left as it was.
Bytes with_size(Bytes bytes, std::size_t at, std::uint32_t size) {
    bytes[at] = static_cast<std::uint8_t>(size >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(size >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(size >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(size);
    return bytes;
}

// In "boxes in a row", ftyp holds 8 zero bytes (8 + 8 = 16), free is a bare header (8) and mdat
// holds 3 bytes (11), so the range ends at 16 + 8 + 11 = 35.
TEST(ParseBoxes, Cases) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t start;
        std::uint64_t end;
        std::string expected;
    } cases[] = {
        {"empty", {}, 0, 0, ""},
        {"shorter than a header", zeros(7), 0, 7, ""},
        {"boxes in a row", concat({box("ftyp", zeros(8)), box("free"), box("mdat", zeros(3))}), 0,
         35, "ftyp@0+16/8 free@16+8/8 mdat@24+11/8 "},
        {"range inside", concat({box("aaaa"), box("bbbb"), box("cccc")}), 8, 16, "bbbb@8+8/8 "},
        {"stored size 0 runs to the end of the range",
         concat({box("free"), open_box("mdat", zeros(5))}), 0, 21, "free@0+8/8 mdat@8+13/8 "},
        {"64-bit size", concat({box64("mdat", zeros(4)), box("moov")}), 0, 28,
         "mdat@0+20/16 moov@20+8/8 "},
        {"64-bit size with a cut header stops", concat({box("free"), with_size(zeros(12), 0, 1)}),
         0, 20, "free@0+8/8 "},
        {"size below the header stops", concat({box("free"), with_size(box("bad!"), 0, 7)}), 0, 16,
         "free@0+8/8 "},
        {"64-bit size below its header stops",
         [] {
             // A bare 64-bit box is 16 bytes: an 8-byte header plus an 8-byte size, whose last
             // byte is b[15].
             Bytes b = box64("bad!");
             // Makes the stored 64-bit size 15, one byte short of its own 16-byte header.
             b[15] = 15;
             return b;
         }(),
         0, 16, ""},
        {"a box running past the range hides the rest",
         concat({box("free"), with_size(box("long"), 0, 100), box("seen")}), 0, 24, "free@0+8/8 "},
        {"end beyond the buffer is clamped", concat({box("free"), box("last")}), 0, 1000,
         "free@0+8/8 last@8+8/8 "},
        {"stored size 0 with an end beyond the buffer", open_box("mdat", zeros(4)), 0, 1000,
         "mdat@0+12/8 "},
        {"start beyond the end", box("free"), 9, 8, ""},
        {"64-bit size of just its header", box64("none"), 0, 16, "none@0+16/16 "},
    };
    // SCOPED_TRACE puts the case name on any failure, because all cases share one EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listing(parse_boxes(c.bytes, c.start, c.end)), c.expected);
    }
}

// Bytes 16 to 23 are the 64-bit size field of "huge", since free takes 0 to 7 and huge's short
// header takes 8 to 15; all 0xff makes offset 8 plus that size wrap around, so only free is
// listed.
TEST(ParseBoxes, SixtyFourBitSizeThatWouldWrapIsRefused) {
    Bytes b = concat({box("free"), box64("huge", zeros(8))});
    for (std::size_t i = 16; i < 24; ++i) {
        b[i] = 0xff;
    }
    EXPECT_EQ(listing(parse_boxes(b, 0, b.size())), "free@0+8/8 ");
}

} // namespace
} // namespace rs::spherical
