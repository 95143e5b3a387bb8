#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/natural_order.h"

using rs::records::SequenceInfo;
using rs::records::ShotKind;
using rs::records::ShotMode;

namespace rs::discovery {
namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

struct CmpCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(NaturalCmp, OrdersDigitRunsAsNumbersAndLettersWithoutCase) {
    const std::string forty_digits = "1" + std::string(39, '0');
    const std::string thirty_nine_nines(39, '9');
    const CmpCase cases[] = {
        {"shot2", "shot10", -1},
        {"shot010", "shot10", 0},
        {"A", "a", 0},
        {"Shot", "shot", 0},
        {"shot01", "shot1", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a1", "a", 1},
        {"x01y", "x1z", -1},
        {"1", "a", -1},
        {"_x", "Ax", -1},
        {"0", "", 1},
        {"00", "0", 0},
        {"frame2", "frame10", -1},
        {"a10b2", "a10b10", -1},
        {"img_0009.png", "img_0010.png", -1},
        {forty_digits.c_str(), thirty_nine_nines.c_str(), 1},
        // A run of any length compares without overflowing.
        {"99999999999999999999999999", "99999999999999999999999998", 1},
        // Non-ASCII digits are characters, not digit runs: U+0662 (Arabic-Indic two) sorts after
        // every ASCII letter by its code point.
        {"\xD9\xA2", "z", 1},
        {"a\xD9\xA2", "a\xD9\xA1\xD9\xA0", 1},
        // Full lower-case mapping: capital I with dot above is "i" + U+0307, compared as one
        // character's mapping against the other text's one character.
        {"\xC4\xB0", "i\xCC\x87", 1},
        {"\xC4\xB0", "\xC4\xB0", 0},
        {"\xC4\xB0", "j", -1},
        {"\xC4\xB0x", "ix", 1},
        {"\xC4\xB0", "i", 1},
        {"\xC3\x84pfel", "\xC3\xA4pfel", 0},
        {"\xCE\xA3", "\xCF\x83", 0},
        {"\xC3\xA9", "f", 1},
        // Roman numerals and circled capitals are not letters but have lower-case forms.
        {"\xE2\x85\xA3", "\xE2\x85\xB3", 0},
        {"\xE2\x85\xAF", "\xE2\x85\xBF", 0},
        {"\xE2\x92\xB6", "\xE2\x93\x90", 0},
        {"\xE2\x93\x8F", "\xE2\x93\xA9", 0},
        {"\xE2\x93\x8F", "\xE2\x93\x90", 1},
        {"\xE2\x85\xAF", "\xE2\x85\xB0", 1},
    };
    for (const CmpCase& c : cases) {
        SCOPED_TRACE(std::string("a=\"") + c.a + "\" b=\"" + c.b + "\"");
        EXPECT_EQ(sign(natural_cmp(c.a, c.b)), c.expected);
        EXPECT_EQ(sign(natural_cmp(c.b, c.a)), -c.expected);
    }
}

TEST(NaturalCmp, StableSortKeepsEqualNamesInTheirOrder) {
    std::vector<std::string> names{"shot10", "Shot2", "shot010", "shot1", "SHOT2"};
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return natural_cmp(a, b) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"shot1", "Shot2", "SHOT2", "shot10", "shot010"}));
}

TEST(CellSortLabel, UsesTheClipNameOrTheFolderAndPrefix) {
    SequenceInfo video;
    video.mode = ShotKind::Video;
    video.dir = "/clips";
    video.files = {"/clips/Beach Day.mp4"};
    EXPECT_EQ(cell_sort_label(video), "Beach Day.mp4");

    video.files.clear();
    EXPECT_EQ(cell_sort_label(video), "");

    SequenceInfo slideshow;
    slideshow.mode = ShotKind::Slideshow;
    slideshow.dir = "/photos/Holiday/";
    slideshow.files = {"/photos/Holiday/a.jpg"};
    EXPECT_EQ(cell_sort_label(slideshow), "Holiday ");

    SequenceInfo sequence;
    sequence.dir = "/renders/shots";
    sequence.prefix = "shot_";
    EXPECT_EQ(cell_sort_label(sequence), "shots shot_");

    // Only "video" spelled exactly names a clip; any other mode is a sequence.
    SequenceInfo capital = video;
    capital.mode = ShotMode::from_text("Video");
    capital.files = {"/clips/Beach Day.mp4"};
    EXPECT_EQ(cell_sort_label(capital), "clips ");
}

} // namespace
} // namespace rs::discovery
