/*
 * Pins down the two UTF-8 helpers: is_utf8 says whether bytes are well formed, and lossy_utf8
 * keeps every valid sequence while putting the three bytes R in place of each invalid byte. NUL
 * counts as ordinary text, so such inputs are built with explicit lengths.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace rs::platform {
namespace {

TEST(IsUtf8, AcceptsTextWithNulAndRejectsBrokenSequences) {
    EXPECT_TRUE(is_utf8(std::string("a\0b", 3)));
    EXPECT_TRUE(is_utf8(""));
    EXPECT_TRUE(is_utf8("\xF0\x9F\x8E\xAC"));
    EXPECT_FALSE(is_utf8("\xC3"));
    EXPECT_FALSE(is_utf8("\xED\xA0\x80")); // a surrogate
    EXPECT_FALSE(is_utf8(std::string("ok\0\xff", 4)));
}

TEST(LossyUtf8, ReplacesOnlyInvalidBytes) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAC"},
        {"a\xFF"
         "b",
         "a" + R + "b"},
        {"\xFF\xFE", R + R},
        {"end\xC3", "end" + R},
        {"\xC0\xAF", R + R},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        {std::string("\xFF\0\xFF", 3), R + std::string(1, '\0') + R},
    };
    for (const Case& c : cases) {
        // Names the input bytes in any failure, since the loop alone would not say which row
        // broke.
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(lossy_utf8(c.bytes), c.text);
    }
}

} // namespace
} // namespace rs::platform
