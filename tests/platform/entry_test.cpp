#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/temp_folder.h"
#include "platform/entry.h"

namespace {

namespace fs = std::filesystem;
using rs::platform::entry_kind;
using rs::platform::EntryKind;
using rs::platform::remove_entry;
using rs::test::TempFolder;

TEST(EntryKind, FollowsLinksAndCountsWhatCannotBeReadAsMissing) {
    TempFolder dir;
    std::ofstream(dir / "file") << "x";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "file", dir / "to-file");
    fs::create_symlink(dir / "folder", dir / "to-folder");
    fs::create_symlink(dir / "pipe", dir / "to-pipe");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    struct Case {
        const char* name;
        EntryKind kind;
    } cases[] = {
        {"file", EntryKind::Regular},       {"folder", EntryKind::Folder},
        {"pipe", EntryKind::Other},         {"to-file", EntryKind::Regular},
        {"to-folder", EntryKind::Folder},   {"to-pipe", EntryKind::Other},
        {"dangling", EntryKind::Missing},   {"absent", EntryKind::Missing},
        {"file/below", EntryKind::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry_kind(dir / c.name), c.kind);
    }
}

TEST(RemoveEntry, RemovesTheLinkNotWhatItPointsAt) {
    TempFolder dir;
    std::ofstream(dir / "target") << "precious";
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    std::ofstream(dir / "file") << "x";
    for (const char* name : {"link", "dangling", "file", "absent"}) {
        SCOPED_TRACE(name);
        rs::Status removed = remove_entry(dir / name);
        EXPECT_TRUE(removed.has_value()) << removed.error();
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name)));
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "target"));
}

TEST(RemoveEntry, RefusesAFolderWithTheSystemsText) {
    TempFolder dir;
    fs::create_directory(dir / "folder");
    rs::Status removed = remove_entry(dir / "folder");
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

} // namespace
