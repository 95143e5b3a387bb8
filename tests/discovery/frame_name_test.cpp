#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "discovery/frame_name.h"

namespace rs::discovery {
namespace {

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
        EXPECT_EQ(parse_frame_name(c.name), c.expected);
    }
}

TEST(FrameNameKey, KeepsCaseAndDigitCount) {
    EXPECT_EQ(frame_name_key("/a/shot_0001.png"), (FrameGroupKey{"shot_", 4, "png"}));
    EXPECT_NE(frame_name_key("/a/shot_0001.png"), frame_name_key("/a/shot_0001.PNG"));
    EXPECT_NE(frame_name_key("/a/shot_9.png"), frame_name_key("/a/shot_10.png"));
    EXPECT_EQ(frame_name_key("/a/shot_0001.png"), frame_name_key("/b/shot_0099.png"));
    EXPECT_EQ(frame_name_key("/"), std::nullopt);
    EXPECT_EQ(frame_name_key(""), std::nullopt);
    EXPECT_EQ(frame_name_key("/a/cover.jpg"), std::nullopt);
}

TEST(FrameFileName, PadsToAtLeastTheWidth) {
    EXPECT_EQ(frame_file_name("shot_", 7, 4, "PNG"), "shot_0007.PNG");
    EXPECT_EQ(frame_file_name("shot_", 123456, 4, "PNG"), "shot_123456.PNG");
    EXPECT_EQ(frame_file_name("shot_", 0, 0, "PNG"), "shot_0.PNG");
    EXPECT_EQ(frame_file_name("shot_", 42, 18, "PNG"), "shot_000000000000000042.PNG");
}

} // namespace
} // namespace rs::discovery
