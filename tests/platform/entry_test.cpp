/*
 * Checks three helpers on real entries in a temporary folder. entry_kind classifies a path after
 * following links. file_identity tells whether two paths reach one file and how many names that
 * file has. remove_entry deletes a single entry without following it. Symbolic links, hard links,
 * a named pipe and paths that cannot be resolved are built with the standard library and POSIX
 * calls before the checks.
 */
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
using rs::platform::file_identity;
using rs::platform::remove_entry;
using rs::test::TempFolder;

TEST(EntryKind, FollowsLinksAndCountsWhatCannotBeReadAsMissing) {
    TempFolder dir;
    std::ofstream(dir / "file") << "x";
    fs::create_directory(dir / "folder");
    // A named pipe is neither a file nor a folder, so it must come out as Other, both directly and
    // through a link.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "file", dir / "to-file");
    fs::create_symlink(dir / "folder", dir / "to-folder");
    fs::create_symlink(dir / "pipe", dir / "to-pipe");
    // A link to a name that does not exist cannot be resolved and counts as Missing, as does
    // 'file/below' beneath a regular file.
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

TEST(FileIdentity, OneFileWhateverPathLeadsToItAndItsNameCount) {
    TempFolder dir;
    std::ofstream(dir / "file") << "x";
    std::ofstream(dir / "other") << "x";
    fs::create_directory(dir / "folder");
    // The hard link gives the file a second name, so its count is 2, while 'other' has 1.
    fs::create_hard_link(dir / "file", dir / "folder" / "hard");
    fs::create_symlink(dir / "file", dir / "soft");
    // A link back to the folder itself lets 'again/file' reach the same file through a different
    // path.
    fs::create_symlink(dir.path(), dir / "again");
    const auto file = file_identity(dir / "file");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->names, 2u);
    for (const char* spelling : {"folder/hard", "soft", "again/file", "folder/../file", "./file"}) {
        SCOPED_TRACE(spelling);
        const auto found = file_identity(dir / spelling);
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(found->same_file(*file));
    }
    const auto other = file_identity(dir / "other");
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(other->same_file(*file));
    EXPECT_EQ(other->names, 1u);
    EXPECT_FALSE(file_identity(dir / "absent").has_value());
    EXPECT_FALSE(file_identity(dir / "other" / "below").has_value());
}

TEST(RemoveEntry, RemovesTheLinkNotWhatItPointsAt) {
    TempFolder dir;
    std::ofstream(dir / "target") << "precious";
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    std::ofstream(dir / "file") << "x";
    // 'absent' shows that removing an entry that is not there still succeeds.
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
    // The refusal text is the system's message followed by the error number, and the folder is
    // left in place.
    EXPECT_EQ(removed.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

} // namespace
