/*
 * Checks OpenFile, which wraps an open descriptor. It reads and writes at given positions, cuts
 * the file, reports the kind and size of what it opened, and can be handed over as a C stream.
 * Errors come back as the system's message with its number. Opening::NeverWaits lets a named pipe
 * be opened without a writer, and allow_waiting is called on the file before it becomes a stream.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/temp_folder.h"
#include "platform/open_file.h"

namespace {

namespace fs = std::filesystem;
using rs::platform::Access;
using rs::platform::EntryKind;
using rs::platform::OpenFile;
using rs::platform::Opening;
using rs::test::TempFolder;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns text into the byte vector that read_at fills and write_all_at takes.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(OpenFile, ReadsWritesAndCutsAtGivenPositions) {
    TempFolder dir;
    std::ofstream(dir / "f", std::ios::binary) << "0123456789";
    auto file = OpenFile::open(dir / "f", Access::ReadWrite);
    ASSERT_TRUE(file.has_value()) << file.error();
    auto info = file->info();
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->kind, EntryKind::Regular);
    EXPECT_EQ(info->size, 10u);

    std::vector<std::uint8_t> buffer(4);
    auto got = file->read_at(3, buffer);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, 4u);
    EXPECT_EQ(buffer, bytes("3456"));
    // A read that reaches past the end is short, and one from the end reads nothing.
    got = file->read_at(8, buffer);
    ASSERT_TRUE(got.has_value()) << got.error();
    // From position 8 only '89' is left, so 2 of the 4 bytes are filled.
    EXPECT_EQ(*got, 2u);
    got = file->read_at(10, buffer);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, 0u);

    // Cutting to 5 leaves '01234'; writing six bytes at position 5 then grows the file to 11
    // bytes, '01234abcdef'.
    ASSERT_TRUE(file->truncate(5).has_value());
    std::vector<std::uint8_t> tail = bytes("abcdef");
    rs::Status written = file->write_all_at(5, tail);
    ASSERT_TRUE(written.has_value()) << written.error();
    rs::Status closed = file->close();
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_EQ(read(dir / "f"), "01234abcdef");
}

TEST(OpenFile, FailsWithTheSystemsText) {
    TempFolder dir;
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        Access access;
        const char* text;
    } cases[] = {
        {"absent", Access::Read, "No such file or directory (os error 2)"},
        {"folder", Access::ReadWrite, "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = OpenFile::open(dir / c.name, c.access);
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error(), c.text);
    }

    std::ofstream(dir / "f") << "x";
    auto read_only = OpenFile::open(dir / "f", Access::Read);
    ASSERT_TRUE(read_only.has_value()) << read_only.error();
    std::vector<std::uint8_t> some = bytes("y");
    // A file opened only for reading opens fine but refuses a write with error 9.
    rs::Status written = read_only->write_all_at(0, some);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Bad file descriptor (os error 9)");
}

TEST(OpenFile, TellsAFolderAndAPipeFromAFile) {
    TempFolder dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto folder = OpenFile::open(dir / "folder", Access::Read);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    // A folder opened for reading is reported as Folder rather than refused.
    EXPECT_EQ(folder->info()->kind, EntryKind::Folder);
    // A pipe with no writer would hold a waiting open up for ever.
    auto pipe = OpenFile::open(dir / "pipe", Access::Read, Opening::NeverWaits);
    ASSERT_TRUE(pipe.has_value()) << pipe.error();
    EXPECT_EQ(pipe->info()->kind, EntryKind::Other);
}

TEST(OpenFile, HandsItselfOverAsAStream) {
    TempFolder dir;
    std::ofstream(dir / "f", std::ios::binary) << "stream";
    auto file = OpenFile::open(dir / "f", Access::Read, Opening::NeverWaits);
    ASSERT_TRUE(file.has_value()) << file.error();
    // The file was opened with NeverWaits and allow_waiting is called before the handover; the
    // stream is then taken from a moved object, so the move must carry the open descriptor.
    file->allow_waiting();
    OpenFile moved = std::move(*file);
    auto stream = moved.take_as_read_stream();
    ASSERT_TRUE(stream.has_value()) << stream.error();
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, *stream), 6u);
    EXPECT_EQ(std::string(text), "stream");
    // After take_as_read_stream the stream holds the file, so fclose is what closes it.
    EXPECT_EQ(std::fclose(*stream), 0);
}

} // namespace
