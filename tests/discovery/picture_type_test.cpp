/*
 * Checks picture_type and is_picture_extension on file extensions given without the dot. Exactly
 * png, jpg, jpeg, tif, tiff and tga name a format, with ASCII letters in any case. Anything
 * longer, shorter, dotted, padded or carrying non-ASCII bytes names none. Each format has a
 * transparency rule: JPEG can never be transparent, while PNG, TIFF and TGA can.
 * is_picture_extension must agree with whether picture_type returns a value.
 */
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "discovery/picture_type.h"

namespace rs::discovery {
namespace {

TEST(PictureTypes, ExtensionsInAnyLetterCaseNameTheirFormat) {
    struct Case {
        std::string_view extension;
        std::optional<PictureFormat> format;
        Transparency transparency;
    };
    // Extensions with no format also carry Transparency::Never, but that field is checked only
    // when picture_type returns a type.
    const Case cases[] = {
        {"png", PictureFormat::Png, Transparency::Possible},
        {"PNG", PictureFormat::Png, Transparency::Possible},
        {"jpg", PictureFormat::Jpeg, Transparency::Never},
        {"JpEg", PictureFormat::Jpeg, Transparency::Never},
        {"tif", PictureFormat::Tiff, Transparency::Possible},
        {"TIFF", PictureFormat::Tiff, Transparency::Possible},
        {"tGa", PictureFormat::Tga, Transparency::Possible},
        {"gif", std::nullopt, Transparency::Never},
        {"", std::nullopt, Transparency::Never},
        {"pn", std::nullopt, Transparency::Never},
        {"pngg", std::nullopt, Transparency::Never},
        {".png", std::nullopt, Transparency::Never},
        {"png ", std::nullopt, Transparency::Never},
        // Only ASCII letters fold: a byte of a UTF-8 letter never stands for one.
        {"p\xC3\xB1g", std::nullopt, Transparency::Never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension));
        std::optional<PictureType> type = picture_type(c.extension);
        EXPECT_EQ(is_picture_extension(c.extension), c.format.has_value());
        // ASSERT ends the test here when picture_type and the expected format disagree. This keeps
        // the check below from dereferencing an empty expected format.
        ASSERT_EQ(type.has_value(), c.format.has_value());
        if (type) {
            EXPECT_EQ(type->format, *c.format);
            EXPECT_EQ(type->transparency, c.transparency);
        }
    }
}

} // namespace
} // namespace rs::discovery
