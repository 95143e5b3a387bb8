/*
 * Checks private_folder, which ensures that a real folder owned by the effective user, with mode
 * 0700, stands at a path, and either keeps or empties its contents. Links, files or folders open
 * to everyone at that path are replaced without being followed. Another user's folder is removed
 * only when empty. Entry and expect_private read the result with lstat, so a link left at the path
 * fails the check. The last test checks the name that process_temp_folder builds.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_folder.h"
#include "platform/private_folder.h"
#include "platform/system.h"

namespace {

namespace fs = std::filesystem;
using rs::platform::Contents;
using rs::platform::private_folder;
using rs::test::TempFolder;

// The folder's own mode bits and owner, links not followed.
struct Entry {
    bool folder = false;
    unsigned mode = 0;
    unsigned owner = 0;
};

// lstat reports a link itself rather than its target; the mode keeps the permission, setuid,
// setgid and sticky bits.
Entry entry(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return Entry{S_ISDIR(info.st_mode), static_cast<unsigned>(info.st_mode & 07777),
                 static_cast<unsigned>(info.st_uid)};
}

void expect_private(const fs::path& path) {
    Entry made = entry(path);
    EXPECT_TRUE(made.folder);
    EXPECT_EQ(made.mode, 0700u);
    EXPECT_EQ(made.owner, static_cast<unsigned>(::geteuid()));
}

TEST(PrivateFolder, IsMadeForThisUserAloneWhateverTheCreationMask) {
    TempFolder tmp;
    // A mask of 0777 would leave a newly made folder with no permissions at all, so the 0700 mode
    // must be set whatever the mask.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        const fs::path folder = tmp / ("rlsmith-" + std::to_string(mask) + "-thumbs");
        // The mask is restored right after the call, before any assertion can end the loop early.
        mode_t previous = ::umask(mask);
        auto made = private_folder(folder, Contents::Keep);
        ::umask(previous);
        ASSERT_TRUE(made.has_value()) << made.error();
        expect_private(folder);
    }
    // Missing parents are made too.
    const fs::path nested = tmp / "missing" / "parent" / "rlsmith-1-render";
    ASSERT_TRUE(private_folder(nested, Contents::Empty).has_value());
    expect_private(nested);
}

TEST(PrivateFolder, OursIsKeptOrEmptied) {
    TempFolder tmp;
    const fs::path folder = tmp / "rlsmith-1-thumbs";
    ASSERT_TRUE(private_folder(folder, Contents::Keep).has_value());
    std::ofstream(folder / "0.jpg") << "thumbnail";
    // A second call with Keep leaves the thumbnail in place; Empty then removes it and leaves the
    // folder private.
    ASSERT_TRUE(private_folder(folder, Contents::Keep).has_value());
    EXPECT_TRUE(fs::exists(folder / "0.jpg"));
    ASSERT_TRUE(private_folder(folder, Contents::Empty).has_value());
    expect_private(folder);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PrivateFolder, WhatStandsInItsPlaceIsRemovedNeverFollowed) {
    TempFolder tmp;
    fs::create_directory(tmp / "elsewhere");
    std::ofstream(tmp / "elsewhere" / "keep.txt") << "keep";
    const fs::path folder = tmp / "rlsmith-1-render";
    struct Case {
        const char* name;
        void (*plant)(const fs::path& place, const fs::path& elsewhere);
    } cases[] = {
        {"link to a folder",
         [](const fs::path& place, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, place);
         }},
        {"dangling link",
         [](const fs::path& place, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "none", place);
         }},
        {"file", [](const fs::path& place, const fs::path&) { std::ofstream(place) << "x"; }},
        {"our folder open to everyone, with a link inside",
         [](const fs::path& place, const fs::path& elsewhere) {
             fs::create_directory(place);
             fs::permissions(place, fs::perms::all);
             // The link inside points at keep.txt elsewhere; emptying must remove the link, not
             // the file it reaches.
             fs::create_symlink(elsewhere / "keep.txt", place / "graph.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both Keep and Empty must end with an empty private folder, since nothing planted there
        // may be kept.
        for (Contents contents : {Contents::Keep, Contents::Empty}) {
            c.plant(folder, tmp / "elsewhere");
            auto made = private_folder(folder, contents);
            ASSERT_TRUE(made.has_value()) << made.error();
            expect_private(folder);
            EXPECT_TRUE(fs::is_empty(folder));
            fs::remove_all(folder);
        }
    }
    std::ifstream kept(tmp / "elsewhere" / "keep.txt");
    std::string text;
    kept >> text;
    // keep.txt still reads 'keep', so no plant led private_folder to change anything outside its
    // path.
    EXPECT_EQ(text, "keep");
}

TEST(PrivateFolder, AnotherUsersFolderIsRemovedOnlyWhenEmpty) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    TempFolder tmp;
    const fs::path folder = tmp / "rlsmith-1-render";
    const uid_t nobody = 65534;

    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    ::chmod(folder.c_str(), 0700);
    // The other user's folder is empty, so even with Keep it is removed and made again as this
    // user's own.
    ASSERT_TRUE(private_folder(folder, Contents::Keep).has_value());
    expect_private(folder);

    fs::remove(folder);
    fs::create_directory(folder);
    std::ofstream(folder / "theirs.txt") << "theirs";
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    // With a file inside, the folder is refused; the message quotes the path and ends with the
    // system's error 39 text.
    auto refused = private_folder(folder, Contents::Empty);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "\"" + folder.string() +
                                   "\" isn't this user's own folder and can't be removed: "
                                   "Directory not empty (os error 39)");
    EXPECT_TRUE(fs::exists(folder / "theirs.txt"));
}

TEST(PrivateFolder, ParentThatIsAFileGivesTheSystemText) {
    TempFolder tmp;
    std::ofstream(tmp / "blocker") << "x";
    auto refused = private_folder(tmp / "blocker" / "rlsmith-1-render", Contents::Empty);
    ASSERT_FALSE(refused.has_value());
    // A regular file where a parent should be gives the system's error 20 text alone.
    EXPECT_EQ(refused.error(), "Not a directory (os error 20)");
}

TEST(ProcessTempFolder, NamesThePurposeAndThisProcessInTheTemporaryFolder) {
    // The expected name is a fixed prefix, this process's id and the purpose, inside temp_dir().
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(rs::platform::process_temp_folder("thumbs"),
              rs::platform::temp_dir() / ("rlsmith-" + pid + "-thumbs"));
    EXPECT_EQ(rs::platform::process_temp_folder("render"),
              rs::platform::temp_dir() / ("rlsmith-" + pid + "-render"));
}

} // namespace
