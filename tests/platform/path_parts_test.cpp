/*
 * Checks the path helpers on plain strings. file_name_text gives the last name of a path as text,
 * parent_part gives the part before it, and folder_of gives the folder to use, with '.' when there
 * is none.
 */
#include <filesystem>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/path_parts.h"

namespace rs::platform {
namespace {

TEST(FileNameText, TakesTheLastNameOfAPath) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/shots/", "shots"},
        {"/shots", "shots"},
        {"/shots/shot_0001.png", "shot_0001.png"},
        {"/shots//", "shots"},
        {"/shots/.", "shots"},
        {"/shots/./", "shots"},
        {"shots", "shots"},
        {"/", ""},
        {"//", ""},
        {"", ""},
        {".", ""},
        {"/shots/..", ""},
        {"..", ""},
        {"/a/.hidden.png", ".hidden.png"},
        {"/a/b c/d e.mp4", "d e.mp4"},
    };
    // Trailing separators and '.' are skipped, while a path ending in '..', the root alone or an
    // empty path gives an empty name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_name_text(c.path), c.expected);
    }
}

TEST(FileNameText, ReplacesBytesThatAreNotUtf8) {
    // The byte that is not UTF-8 becomes the three-byte UTF-8 replacement character.
    EXPECT_EQ(file_name_text("/x/caf\xE9.png"), "caf\xEF\xBF\xBD.png");
}

TEST(ParentPart, DropsTheLastNameAndTheSeparatorsBeforeIt) {
    struct Case {
        const char* path;
        std::optional<std::string_view> parent;
        const char* folder;
    } cases[] = {
        {"/shots/shot_0001.png", "/shots", "/shots"},
        {"/shots//shot_0001.png", "/shots", "/shots"},
        {"/shots/./shot_0001.png/", "/shots", "/shots"},
        {"/shot_0001.png", "/", "/"},
        {"a/b", "a", "a"},
        {"shot_0001.png", "", "."},
        {"/", std::nullopt, "."},
        {"", std::nullopt, "."},
        {"a/..", std::nullopt, "."},
    };
    // parent_part is empty for a bare name and absent for the root, an empty path and a path
    // ending in '..'; folder_of gives '.' in all of these cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parent_part(c.path), c.parent);
        EXPECT_EQ(folder_of(c.path), std::filesystem::path(c.folder));
    }
}

} // namespace
} // namespace rs::platform
