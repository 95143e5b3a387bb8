/*
 * Checks the frame-name helpers. parse_frame_name splits a name into a prefix, a trailing run of
 * ASCII digits and a picture extension. frame_name_key groups paths by prefix, digit count and
 * exact extension. frame_file_name writes a name back with zero padding, and frame_number_of reads
 * a number only from a name frame_file_name would have written with the same parts.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "discovery/frame_name.h"

namespace rs::discovery {
namespace {

// The run of digits must end right at the only dot before a known extension, and the extension may
// be in any letter case. A run of up to 18 digits is taken, so 18 sevens parse and 19 are refused.
TEST(ParseFrameName, SplitsPrefixDigitsAndExtension) {
    struct Case {
        std::string name;
        std::optional<FrameName> expected;
    } cases[] = {
        {"shot_0001.png", FrameName{"shot_", "0001", "png"}},
        {"frame.0042.TIF", FrameName{"frame.", "0042", "TIF"}},
        {"0007.jpeg", FrameName{"", "0007", "jpeg"}},
        {"v2_take3.tga", FrameName{"v2_take", "3", "tga"}},
        {"IMG_0101.JPG", FrameName{"IMG_", "0101", "JPG"}},
        {"a.tiff", std::nullopt},
        {"a1.TiFf", FrameName{"a", "1", "TiFf"}},
        {std::string(18, '7') + ".png", FrameName{"", std::string(18, '7'), "png"}},
        {"x" + std::string(18, '0') + ".png", FrameName{"x", std::string(18, '0'), "png"}},
        {std::string(19, '7') + ".png", std::nullopt},
        {"x" + std::string(19, '1') + ".png", std::nullopt},
        {"shot_0001a.png", std::nullopt},
        {"shot.png", std::nullopt},
        {".0001.png", std::nullopt},
        {"shot_0001.gif", std::nullopt},
        {"shot_0001", std::nullopt},
        {"shot_0001.", std::nullopt},
        {"", std::nullopt},
        {"shot_0001.png.bak", std::nullopt},
        // Only ASCII digits form the run: an Arabic-Indic one ends it.
        {"shot_\xD9\xA1.png", std::nullopt},
        {"shot_\xD9\xA1"
         "2.png",
         FrameName{"shot_\xD9\xA1", "2", "png"}},
        {"caf\xC3\xA9 01.jpg", FrameName{"caf\xC3\xA9 ", "01", "jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FrameName is compared whole, and the digits are kept as text, so leading zeros such as
        // "0001" must match.
        EXPECT_EQ(parse_frame_name(c.name), c.expected);
    }
}

TEST(FrameNameKey, KeepsCaseAndDigitCount) {
    // The key holds the number of digits, not their value, and ignores the folder. So shot_9 and
    // shot_10 fall into different groups, while /a and /b frames share a group.
    EXPECT_EQ(frame_name_key("/a/shot_0001.png"), (FrameGroupKey{"shot_", 4, "png"}));
    EXPECT_NE(frame_name_key("/a/shot_0001.png"), frame_name_key("/a/shot_0001.PNG"));
    EXPECT_NE(frame_name_key("/a/shot_9.png"), frame_name_key("/a/shot_10.png"));
    EXPECT_EQ(frame_name_key("/a/shot_0001.png"), frame_name_key("/b/shot_0099.png"));
    // A path with no file name part, or an empty path, gives no key.
    EXPECT_EQ(frame_name_key("/"), std::nullopt);
    EXPECT_EQ(frame_name_key(""), std::nullopt);
    EXPECT_EQ(frame_name_key("/a/cover.jpg"), std::nullopt);
}

TEST(FrameFileName, PadsToAtLeastTheWidth) {
    // The width is a minimum only: 123456 is written in full even though the width is 4.
    EXPECT_EQ(frame_file_name("shot_", 7, 4, "PNG"), "shot_0007.PNG");
    EXPECT_EQ(frame_file_name("shot_", 123456, 4, "PNG"), "shot_123456.PNG");
    EXPECT_EQ(frame_file_name("shot_", 0, 0, "PNG"), "shot_0.PNG");
    // The greatest run parse_frame_name accepts, 18 digits, is padded as asked: 42 becomes 16
    // zeros and then "42".
    EXPECT_EQ(frame_file_name("shot_", 42, 18, "PNG"), "shot_000000000000000042.PNG");
}

// The reverse of frame_file_name: only a name it writes, with the same parts, gives a number.
TEST(FrameNumberOf, ReadsOnlyTheNamesFrameFileNameWrites) {
    struct Case {
        std::string name;
        std::uint64_t digit_count;
        std::optional<std::uint64_t> number;
    } cases[] = {
        {"shot_0007.png", 4, 7},
        {"shot_123456.png", 4, 123456},
        {"shot_0.png", 0, 0},
        {"shot_0000.png", 4, 0},
        {"shot_7.png", 1, 7},
        // Zero-filled wider or narrower than asked, or not at all.
        {"shot_00007.png", 4, std::nullopt},
        {"shot_007.png", 4, std::nullopt},
        {"shot_7.png", 4, std::nullopt},
        {"shot_0007.png", 1, std::nullopt},
        // A width no name could have reads nothing rather than failing.
        {"shot_7.png", UINT64_MAX, std::nullopt},
        {"shot_18446744073709551615.png", 4, UINT64_MAX},
        {"shot_18446744073709551616.png", 4, std::nullopt},
        // Other parts, or no digits, or more than digits between them.
        {"take_0007.png", 4, std::nullopt},
        {"shot_0007.PNG", 4, std::nullopt},
        {"shot_.png", 0, std::nullopt},
        {"shot_+007.png", 4, std::nullopt},
        {"shot_00 7.png", 4, std::nullopt},
        {"shot_0007.png.png", 4, std::nullopt},
    };
    // UINT64_MAX as a width matches no name and gives nullopt rather than an error. A twenty-digit
    // number one past UINT64_MAX overflows and is refused, while UINT64_MAX itself is read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + std::to_string(c.digit_count));
        // The prefix "shot_" and the lower-case extension "png" are fixed here, so "take_" and
        // ".PNG" names read nothing.
        EXPECT_EQ(frame_number_of(c.name, "shot_", c.digit_count, "png"), c.number);
    }
}

} // namespace
} // namespace rs::discovery
