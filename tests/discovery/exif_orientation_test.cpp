// The orientation of an EXIF block, read as the encoder's JPEG decoder reads it: which entry
// types and values count, which directories are read, which entry wins, and where the reading
// stops. Each case's answer is what the encoder did with the same block in a JPEG.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exif_block.h"
#include "discovery/exif_orientation.h"

namespace rs::discovery {
namespace {

using namespace rs::test;

// The string's bytes are viewed as unsigned chars without copying, and size() is used so that
// embedded NUL bytes stay part of the block.
Result<std::optional<Orientation>> read(const std::string& block) {
    return exif_orientation(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(block.data()), block.size()));
}

// An ASCII entry of four bytes, "Cam" and its NUL, with a tag other than the orientation tag. It
// fills directories where the orientation must come from somewhere else.
const ExifEntry MAKE{0x010F, EXIF_ASCII, 4, std::string("Cam\0", 4)};

ExifEntry text_entry(const std::string& text) {
    // The count is set to the text's length, so the entry holds exactly the bytes given, with or
    // without a closing NUL.
    return {ORIENTATION_TAG, EXIF_ASCII, static_cast<std::uint32_t>(text.size()), text};
}

ExifEntry pointer(std::uint16_t tag, int directory) {
    // A single LONG with no stored value whose last field picks a directory by its index in the
    // list handed to exif_block. In the cases, index 1 is the second directory, and index 0 makes
    // a directory point to itself.
    return {tag, EXIF_LONG, 1, "", directory};
}

// One directory holding these entries.
std::string first_directory(std::vector<ExifEntry> entries) {
    // The doubled braces make a list of one directory whose entries are those given.
    return exif_block({{std::move(entries)}});
}

TEST(ExifOrientation, IsReadAsTheEncodersDecoderReadsIt) {
    // NONE means no orientation was taken at all, which differs from UPRIGHT: an entry was taken
    // but leaves the picture as stored.
    constexpr std::optional<Orientation> NONE;
    struct Case {
        const char* name;
        std::string block;
        // The orientation the encoder's decoder took from the same block, or NONE.
        std::optional<Orientation> read;
    } cases[] = {
        // One value of any integer type, or a DOUBLE.
        {"short", first_directory({orientation_entry(EXIF_SHORT, 6)}), 6},
        {"long", first_directory({orientation_entry(EXIF_LONG, 6)}), 6},
        {"signed long", first_directory({orientation_entry(EXIF_SLONG, 8)}), 8},
        {"byte", first_directory({orientation_entry(EXIF_BYTE, 3)}), 3},
        {"signed byte", first_directory({orientation_entry(EXIF_SBYTE, 5)}), 5},
        {"undefined", first_directory({orientation_entry(EXIF_UNDEFINED, 7)}), 7},
        {"signed short", first_directory({orientation_entry(EXIF_SSHORT, 2)}), 2},
        {"double", first_directory({{ORIENTATION_TAG, EXIF_DOUBLE, 1, exif_double(6.0, true)}}), 6},
        {"big-endian short", exif_block({{{orientation_entry(EXIF_SHORT, 6, false)}}}, false), 6},
        {"big-endian signed long", exif_block({{{orientation_entry(EXIF_SLONG, 6, false)}}}, false),
         6},
        // A number written as text, in C's forms, all of it, held in an int.
        {"text", first_directory({text_entry(std::string("6\0", 2))}), 6},
        {"text without its end", first_directory({text_entry("6")}), 6},
        {"hexadecimal text", first_directory({text_entry(std::string("0x8\0", 4))}), 8},
        {"octal text", first_directory({text_entry(std::string("010\0", 4))}), 8},
        {"text after spaces", first_directory({text_entry(std::string("   6\0", 5))}), 6},
        {"text with a sign", first_directory({text_entry(std::string("+6\0", 3))}), 6},
        {"text past an int", first_directory({text_entry(std::string("4294967302\0", 11))}), 6},
        {"double past an int",
         first_directory({{ORIENTATION_TAG, EXIF_DOUBLE, 1, exif_double(4294967302.0, true)}}), 6},
        // Taken, but showing the picture as stored.
        {"one", first_directory({orientation_entry(EXIF_SHORT, 1)}), UPRIGHT},
        {"nine", first_directory({orientation_entry(EXIF_SHORT, 9)}), UPRIGHT},
        {"zero", first_directory({orientation_entry(EXIF_SHORT, 0)}), UPRIGHT},
        {"negative", first_directory({orientation_entry(EXIF_SSHORT, -6)}), UPRIGHT},
        {"long read signed", first_directory({orientation_entry(EXIF_LONG, 0xFFFFFFFA)}), UPRIGHT},
        {"a byte past 255", first_directory({orientation_entry(EXIF_SHORT, 256 + 6)}), UPRIGHT},
        {"two shorts",
         first_directory(
             {{ORIENTATION_TAG, EXIF_SHORT, 2, exif_number(6, 2, true) + exif_number(6, 2, true)}}),
         UPRIGHT},
        {"a fraction",
         first_directory({{ORIENTATION_TAG, EXIF_RATIONAL, 1,
                           exif_number(6, 4, true) + exif_number(1, 4, true)}}),
         UPRIGHT},
        {"a double with a fraction",
         first_directory({{ORIENTATION_TAG, EXIF_DOUBLE, 1, exif_double(6.5, true)}}), UPRIGHT},
        {"text with a space after", first_directory({text_entry(std::string("6 \0", 3))}), UPRIGHT},
        {"text with a letter after", first_directory({text_entry(std::string("6x\0", 3))}),
         UPRIGHT},
        {"no bytes", first_directory({{ORIENTATION_TAG, EXIF_BYTE, 0, ""}}), UPRIGHT},
        // Not taken at all.
        {"no orientation", first_directory({MAKE}), NONE},
        {"a float",
         first_directory({{ORIENTATION_TAG, EXIF_FLOAT, 1, std::string("\0\0\xC0\x40", 4)}}), NONE},
        {"no shorts", first_directory({{ORIENTATION_TAG, EXIF_SHORT, 0, ""}}), NONE},
        {"a type of none", first_directory({{ORIENTATION_TAG, 0, 1, exif_number(6, 2, true)}}),
         NONE},
        {"a directory's type", first_directory({{ORIENTATION_TAG, 13, 1, exif_number(6, 4, true)}}),
         NONE},
        {"not a TIFF header", "XX" + first_directory({orientation_entry(EXIF_SHORT, 6)}).substr(2),
         NONE},
        {"shorter than a header", std::string("II*\0", 4), NONE},
        // The last entry met wins, in the order the decoder walks the entries.
        {"two entries",
         first_directory({orientation_entry(EXIF_SHORT, 6), orientation_entry(EXIF_SHORT, 3)}), 3},
        {"a later entry out of range",
         first_directory({orientation_entry(EXIF_SHORT, 6), orientation_entry(EXIF_SHORT, 9)}),
         UPRIGHT},
        {"an EXIF directory after it",
         exif_block({{{orientation_entry(EXIF_SHORT, 6), pointer(EXIF_POINTER_TAG, 1)}},
                     {{orientation_entry(EXIF_SHORT, 3)}}}),
         3},
        {"an EXIF directory before it",
         exif_block({{{pointer(EXIF_POINTER_TAG, 1), orientation_entry(EXIF_SHORT, 6)}},
                     {{orientation_entry(EXIF_SHORT, 3)}}}),
         6},
        // The EXIF, GPS and interoperability directories are read, two levels down at most.
        {"in the EXIF directory",
         exif_block({{{MAKE, pointer(EXIF_POINTER_TAG, 1)}}, {{orientation_entry(EXIF_SHORT, 6)}}}),
         6},
        {"in the GPS directory",
         exif_block({{{MAKE, pointer(GPS_POINTER_TAG, 1)}}, {{orientation_entry(EXIF_SHORT, 6)}}}),
         6},
        {"two levels down",
         exif_block({{{MAKE, pointer(EXIF_POINTER_TAG, 1)}},
                     {{pointer(INTEROPERABILITY_POINTER_TAG, 2)}},
                     {{orientation_entry(EXIF_SHORT, 6)}}}),
         6},
        {"three levels down",
         exif_block({{{MAKE, pointer(EXIF_POINTER_TAG, 1)}},
                     {{pointer(EXIF_POINTER_TAG, 2)}},
                     {{pointer(EXIF_POINTER_TAG, 3)}},
                     {{orientation_entry(EXIF_SHORT, 6)}}}),
         NONE},
        {"a directory pointing to itself",
         exif_block({{{MAKE, pointer(EXIF_POINTER_TAG, 0), orientation_entry(EXIF_SHORT, 6)}}}), 6},
        {"a sub-picture's directory",
         exif_block({{{MAKE, pointer(0x014A, 1)}}, {{orientation_entry(EXIF_SHORT, 6)}}}), NONE},
        {"the thumbnail's directory",
         exif_block({{{MAKE}, 1}, {{orientation_entry(EXIF_SHORT, 6)}}}), NONE},
        {"far into the block",
         exif_block({{{MAKE, orientation_entry(EXIF_SHORT, 6)}}}, true, 30000), 6},
        // Where the decoder stops reading.
        {"a directory claiming more entries than the block holds",
         exif_block({{{orientation_entry(EXIF_SHORT, 6)}, -1, 40}}), NONE},
        {"after a value past the block's end",
         first_directory(
             {{0x010E, EXIF_ASCII, 40, "", -1, 60000}, orientation_entry(EXIF_SHORT, 6)}),
         NONE},
        {"after an entry without values",
         first_directory({{0x011A, EXIF_LONG, 0, ""}, orientation_entry(EXIF_SHORT, 6)}), NONE},
        {"before an entry without values",
         first_directory({orientation_entry(EXIF_SHORT, 6), {0x011A, EXIF_LONG, 0, ""}}), 6},
        {"after an entry of an unknown type",
         first_directory({{0x0100, 16, 1, ""}, orientation_entry(EXIF_SHORT, 6)}), 6},
        {"after a value at offset zero",
         first_directory({{0x010E, EXIF_ASCII, 40, "", -1, 0}, orientation_entry(EXIF_SHORT, 6)}),
         6},
    };
    // Every case here should give a result, even malformed blocks such as a bad header or a
    // truncated directory. Only the oversized walk in the next test ends in an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::optional<Orientation>> found = read(c.block);
        // A failed Result is a refusal of the whole picture, which differs from a successful
        // result that holds no orientation.
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(*found, c.read);
    }
}

// A hundred entries that all point to their own directory, walked two levels down, make 100 × 100
// × 100 = 1,000,000 entry visits, and the reader refuses the block with an error rather than
// walking them.
TEST(ExifOrientation, DirectoriesThatPointToFarMoreEntriesThanAnyCameraWritesAreRefused) {
    // A hundred entries, each pointing back to their own directory: a million entries to walk
    // two levels down, where a camera's block holds a hundred or so.
    std::vector<ExifEntry> entries(100, pointer(EXIF_POINTER_TAG, 0));
    // The orientation entry sits last, so it is the last entry met each time the directory is
    // walked.
    entries.push_back(orientation_entry(EXIF_SHORT, 6));
    Result<std::optional<Orientation>> found = read(first_directory(entries));
    ASSERT_FALSE(found);
    // The refusal carries this exact message, which names the header as too large.
    EXPECT_EQ(found.error(), "its header is too large for a picture");

    // Erasing from the eleventh entry up to the last one keeps ten pointers and the orientation
    // entry. That is about 11 × 11 × 11 visits, which the reader accepts.
    entries.erase(entries.begin() + 10, entries.end() - 1);
    found = read(first_directory(entries));
    ASSERT_TRUE(found) << found.error();
    // The block is still read through the self-pointing directory, and its orientation entry of 6
    // is what comes back.
    EXPECT_EQ(*found, 6);
}

} // namespace
} // namespace rs::discovery
