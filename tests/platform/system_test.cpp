/*
 * Checks the process helpers against facts the running test program can confirm for itself: where
 * its own binary sits under the build directory, a path beside it, its process id from getpid, the
 * temporary folder, and how path bytes become text.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/system.h"

namespace {

TEST(System, ExecutablePathIsThisTestProgram) {
    auto path = rs::platform::executable_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "platform_tests");
    // equivalent compares the files themselves, so a symlinked or differently spelled build
    // directory still matches; it needs both paths to exist.
    EXPECT_TRUE(std::filesystem::equivalent(*path, std::filesystem::path(REELSMITH_BUILD_DIR) /
                                                       "tests/platform/platform_tests"));
}

TEST(System, BesideExecutableNamesAnEntryInTheExecutablesFolder) {
    auto path = rs::platform::beside_executable("ffmpeg");
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(path->filename(), "ffmpeg");
    EXPECT_TRUE(std::filesystem::equivalent(
        path->parent_path(), std::filesystem::path(REELSMITH_BUILD_DIR) / "tests/platform"));
}

TEST(System, ProcessIdIsOurs) {
    EXPECT_EQ(rs::platform::process_id(), static_cast<unsigned long>(::getpid()));
}

TEST(System, TempDirIsAnExistingFolder) {
    auto dir = rs::platform::temp_dir();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(PathText, KeepsValidNamesAndRepairsInvalidOnes) {
    EXPECT_EQ(rs::platform::path_text("/tmp/shot_0001.png"), "/tmp/shot_0001.png");
    EXPECT_EQ(rs::platform::path_text("/tmp/\xC3\xA9t\xC3\xA9"), "/tmp/\xC3\xA9t\xC3\xA9");
    // Only the invalid byte is swapped, for three bytes; the rest of the name survives.
    EXPECT_EQ(rs::platform::path_text("/tmp/bad\xFFname.png"), "/tmp/bad\xEF\xBF\xBDname.png");
}

} // namespace
