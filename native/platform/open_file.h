#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

#include "base/result.h"
#include "platform/entry.h"

namespace rs::platform {

enum class Access { Read, ReadWrite };

// Whether opening may wait on an entry that is not a file, such as a named pipe with no writer.
enum class Opening { MayWait, NeverWaits };

struct OpenFileInfo {
    EntryKind kind = EntryKind::Other; // never Missing: the entry is open
    std::uint64_t size = 0;
};

// An open file that closes itself; reads and writes name their position, so nothing depends on
// a shared offset. Every failure carries the system's text: "No such file or directory (os error
// 2)".
class OpenFile {
public:
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    // Follows links. With Opening::NeverWaits, reads and writes do not wait either until
    // allow_waiting() is called.
    static Result<OpenFile> open(const std::filesystem::path& path, Access access,
                                 Opening opening = Opening::MayWait);

    // What is open (links were followed) and its size in bytes.
    Result<OpenFileInfo> info() const;

    // Lets reads and writes wait again after Opening::NeverWaits.
    void allow_waiting();

    // One read of up to `into.size()` bytes at `at`: the number read, 0 at the end of the file.
    // A read interrupted by a signal is tried again.
    Result<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> into);

    // Writes all of `bytes` at `at`.
    Status write_all_at(std::uint64_t at, std::span<const std::uint8_t> bytes);

    // Cuts the file (or extends it with zeros) to `length` bytes.
    Status truncate(std::uint64_t length);

    // Closes the file now; closing is where some file systems report a failed write.
    Status close();

    // Hands the file over as a C stream for reading, which from then on owns it; the file stays
    // here when that fails.
    Result<std::FILE*> take_as_read_stream();

    // The descriptor, for a library that reads through descriptors; it stays owned here.
    int descriptor() const { return m_fd; }

    // Gives up the descriptor, once a library has taken it over and closes it itself.
    void release();

private:
    explicit OpenFile(int fd)
        : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace rs::platform
