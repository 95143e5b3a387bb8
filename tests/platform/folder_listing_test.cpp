/*
 * Checks FolderListing, which opens a folder and hands out its entries one at a time through
 * next() until next() returns nothing. Each entry has a name and a ListedType. The tests drain
 * listings of real folders and check the failures for paths that are not folders. They also
 * compare size_hint before and after the folder grows, and move a listing before reading from it.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "platform/folder_listing.h"

namespace {

namespace fs = std::filesystem;
using rs::platform::FolderListing;
using rs::platform::ListedEntry;
using rs::platform::ListedType;
using rs::test::TempFolder;

// Reads the listing to its end and sorts the pairs, so the checks do not depend on the order in
// which the system returns entries.
std::vector<std::pair<std::string, ListedType>> entries_of(FolderListing& listing) {
    std::vector<std::pair<std::string, ListedType>> entries;
    while (std::optional<ListedEntry> entry = listing.next()) {
        entries.emplace_back(std::string(entry->name), entry->type);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(FolderListing, NamesEveryEntryButTheFolderItselfAndItsParent) {
    TempFolder dir;
    std::ofstream(dir / "b.png") << "x";
    std::ofstream(dir / ".hidden") << "x";
    // This name holds a byte that is not valid UTF-8; it must come back byte for byte.
    std::ofstream(dir / "caf\xE9.png") << "x";
    fs::create_directory(dir / "sub");
    // The dangling link must be listed as a Link, which shows that the listing does not follow it.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    auto listing = FolderListing::open(dir.path());
    ASSERT_TRUE(listing.has_value()) << listing.error();
    std::vector<std::pair<std::string, ListedType>> entries = entries_of(*listing);
    // Names come as their bytes. Common file systems tell each entry's type; on the others
    // every entry is Unknown.
    ASSERT_EQ(entries.size(), 5u);
    // Kept in byte order, the same order the sort gives, so entries[i] can be compared with
    // expected[i].
    const std::pair<std::string, ListedType> expected[] = {
        {".hidden", ListedType::Regular},     {"b.png", ListedType::Regular},
        {"caf\xE9.png", ListedType::Regular}, {"dangling", ListedType::Link},
        {"sub", ListedType::Folder},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(entries[i].first, expected[i].first);
        EXPECT_TRUE(entries[i].second == expected[i].second ||
                    entries[i].second == ListedType::Unknown);
    }
    // Once it has ended, the listing keeps returning nothing.
    EXPECT_FALSE(listing->next().has_value());
}

TEST(FolderListing, AnEmptyFolderHasNoEntries) {
    TempFolder dir;
    auto listing = FolderListing::open(dir.path());
    ASSERT_TRUE(listing.has_value()) << listing.error();
    EXPECT_FALSE(listing->next().has_value());
}

TEST(FolderListing, FailsWithTheSystemsText) {
    TempFolder dir;
    std::ofstream(dir / "file") << "x";
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"absent", "No such file or directory (os error 2)"},
        {"file", "Not a directory (os error 20)"},
    };
    // Each failure is the system's message with its number: a missing path gives error 2, a
    // regular file gives error 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto listing = FolderListing::open(dir / c.name);
        ASSERT_FALSE(listing.has_value());
        EXPECT_EQ(listing.error(), c.text);
    }
}

TEST(FolderListing, SizeHintGrowsWithTheEntries) {
    TempFolder dir;
    auto empty = FolderListing::open(dir.path());
    ASSERT_TRUE(empty.has_value()) << empty.error();
    const std::uint64_t before = empty->size_hint();
    // 2000 entries are enough to make the folder's own size larger on file systems that keep one.
    for (int i = 0; i < 2000; ++i) {
        std::ofstream(dir / ("frame_" + std::to_string(i) + ".png"));
    }
    auto full = FolderListing::open(dir.path());
    ASSERT_TRUE(full.has_value()) << full.error();
    // File systems that keep no size for folders report 0 both times.
    if (before != 0) {
        EXPECT_GT(full->size_hint(), before);
    }
}

TEST(FolderListing, MovesWithoutClosingTwice) {
    TempFolder dir;
    std::ofstream(dir / "a") << "x";
    auto listing = FolderListing::open(dir.path());
    ASSERT_TRUE(listing.has_value()) << listing.error();
    // Moving hands the open folder to the new object; both objects are destroyed at the end, and
    // the moved-to one still reads the entry.
    FolderListing moved = std::move(*listing);
    std::optional<ListedEntry> entry = moved.next();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "a");
}

} // namespace
