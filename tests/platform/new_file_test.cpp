/*
 * Checks NewFile, which creates a file only where no entry of that name exists, and
 * write_new_file, which writes a whole text into such a file. The tests place links, dangling
 * links and old files at the target name. They also rename a created file away and put a link in
 * its place. Each check confirms that nothing else is written to or removed.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/temp_folder.h"
#include "platform/new_file.h"

namespace {

namespace fs = std::filesystem;
using rs::platform::NewFile;
using rs::test::TempFolder;

// Reads a whole file in binary mode, so contents are compared byte for byte.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(NewFile, NeverTakesAnEntryThatStandsThereNorFollowsALink) {
    TempFolder dir;
    std::ofstream(dir / "target") << "precious";
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    std::ofstream(dir / "old") << "old";
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"link", "File exists (os error 17)"},
        {"dangling", "File exists (os error 17)"},
        {"old", "File exists (os error 17)"},
        {"no-folder/x", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = NewFile::create(dir / c.name);
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), c.text);
    }
    EXPECT_EQ(read(dir / "target"), "precious");
    // The dangling link is refused too, and the name it points at is not created through it.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(read(dir / "old"), "old");
}

TEST(NewFile, KnowsWhetherItsNameStillNamesIt) {
    TempFolder dir;
    auto made = NewFile::create(dir / "f.partial");
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_TRUE(fs::is_regular_file(dir / "f.partial"));
    EXPECT_TRUE(made->still_at_its_path());

    // Reached through its descriptor after its name was taken over by a link to another file.
    fs::rename(dir / "f.partial", dir / "moved");
    std::ofstream(dir / "other") << "other";
    fs::create_symlink(dir / "other", dir / "f.partial");
    EXPECT_FALSE(made->still_at_its_path());
    // reopen_path reaches the file through its descriptor, so the write lands in 'moved', not in
    // 'other', where the link at the old name points.
    std::ofstream(made->reopen_path()) << "video";
    EXPECT_EQ(read(dir / "moved"), "video");
    EXPECT_EQ(read(dir / "other"), "other");

    // What stands in its place is not removed.
    made->remove();
    EXPECT_TRUE(fs::is_symlink(dir / "f.partial"));
    EXPECT_TRUE(fs::exists(dir / "moved"));

    // Its own name is.
    auto second = NewFile::create(dir / "second");
    ASSERT_TRUE(second.has_value());
    second->remove();
    EXPECT_FALSE(fs::exists(dir / "second"));
}

TEST(WriteNewFile, WritesTheWholeTextIntoANewFileOnly) {
    TempFolder dir;
    // A large text checks that all of it is written, not just a first partial write.
    const std::string text(100000, 'x');
    ASSERT_TRUE(rs::platform::write_new_file(dir / "graph.txt", text).has_value());
    EXPECT_EQ(read(dir / "graph.txt"), text);

    std::ofstream(dir / "target") << "precious";
    fs::create_symlink(dir / "target", dir / "gaps0.txt");
    auto refused = rs::platform::write_new_file(dir / "gaps0.txt", "file 'x'\n");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "File exists (os error 17)");
    EXPECT_EQ(read(dir / "target"), "precious");
}

} // namespace
