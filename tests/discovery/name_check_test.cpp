/*
 * Checks two name functions against tables of cases. unusable_path_message gives nothing for a
 * usable path, including an empty or relative one. Otherwise it names the first bad component:
 * control characters are shown as their Control Pictures symbols, C1 controls and undecodable
 * bytes as U+FFFD, and one of the two endings below follows. Within one component, a control
 * character picks the control ending even when bytes there are also not UTF-8.
 * has_control_character is pinned to the C0 range, DEL and the C1 range.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "discovery/name_check.h"

namespace rs::discovery {
namespace {

const std::string CONTROL = ": names with line breaks or other control characters can't be used. "
                            "Rename it and drop it again.";
const std::string NOT_TEXT = ": the name isn't valid UTF-8 text, so it can't be used. Rename it "
                             "and drop it again.";

TEST(NameCheck, NamesTheFirstUnusableComponentAsThePersonCanReadIt) {
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> message;
    };
    // The NUL case is built with an explicit length of 10. A string made from the bare literal
    // would stop at the NUL and leave only "/s/a".
    const Case cases[] = {
        {"plain", "/home/ann/shots/shot_0001.png", std::nullopt},
        {"hostile but printable", "/a 'b'/c\\d/50%d/-x,y;[z]:w.png", std::nullopt},
        {"other scripts", "/фото/写真/é.png", std::nullopt},
        {"relative", "shots/f_1.png", std::nullopt},
        {"empty", "", std::nullopt},
        {"line feed in the file name", "/s/x\nfile 'other.png'\ny_0001.png",
         "x\u240Afile 'other.png'\u240Ay_0001.png" + CONTROL},
        {"carriage return in a folder", "/s/take\r1/f.png", "take\u240D1" + CONTROL},
        {"tab", "/s/a\tb.png", "a\u2409b.png" + CONTROL},
        {"escape", "/s/\x1b[31mred.png", "\u241B[31mred.png" + CONTROL},
        {"delete", "/s/a\x7f.png", "a\u2421.png" + CONTROL},
        {"C1 control", "/s/a\xC2\x85.png", "a\uFFFD.png" + CONTROL},
        {"NUL", std::string("/s/a\0b.png", 10), "a\u2400b.png" + CONTROL},
        {"not UTF-8", "/s/caf\xE9_0001.png", "caf\uFFFD_0001.png" + NOT_TEXT},
        {"not UTF-8 folder", "/s/\xFF\xFE/f.png", "\uFFFD\uFFFD" + NOT_TEXT},
        {"cut-off sequence", "/s/a\xE2\x82.png", "a\uFFFD\uFFFD.png" + NOT_TEXT},
        {"first problem wins", "/s/\xE9/a\nb.png", "\uFFFD" + NOT_TEXT},
        {"control beats not UTF-8 in one name", "/s/\xE9\n.png", "\uFFFD\u240A.png" + CONTROL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unusable_path_message(c.path), c.message);
    }
}

TEST(NameCheck, ControlCharactersAreTheC0AndC1RangesAndDelete) {
    struct Case {
        std::string text;
        bool control;
    };
    // The boundaries are these. U+001F is a control and the space U+0020 is not. U+007E is not and
    // U+007F is. U+0080 and U+009F are. U+00A0 and the other spaces are not.
    const Case cases[] = {
        {"", false},         {"plain text", false}, {"é\u00A0\u2028\u200B", false},
        {"\x1f", true},      {"\x20", false},       {"\x7e", false},
        {"\x7f", true},      {"\xC2\x80", true},    {"\xC2\x9F", true},
        {"\xC2\xA0", false}, {"\xC3\x85", false},   {std::string(1, '\0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(has_control_character(c.text), c.control);
    }
}

} // namespace
} // namespace rs::discovery
