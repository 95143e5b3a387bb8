/*
 * Owns one descriptor in m_fd, -1 when none. It opens, reads and writes by position through pread
 * and pwrite, which leave the file offset untouched. It also reports fstat info, truncates, and
 * can hand the descriptor to stdio. Every failure turns errno into text through os_error_text.
 */
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_file.h"
#include "platform/process.h"

namespace rs::platform {

OpenFile::OpenFile(OpenFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held now is closed before the other's is taken.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

Result<OpenFile> OpenFile::open(const std::filesystem::path& path, Access access, Opening opening) {
    // O_CLOEXEC keeps child processes from inheriting the descriptor.
    int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (opening == Opening::NeverWaits) {
        // O_NONBLOCK lets opening a named pipe with no writer return at once. It stays on the
        // descriptor until allow_waiting clears it.
        flags |= O_NONBLOCK;
    }
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return fail(os_error_text(errno));
    }
    return OpenFile(fd);
}

Result<OpenFileInfo> OpenFile::info() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        return fail(os_error_text(errno));
    }
    OpenFileInfo result;
    // Anything neither a folder nor a regular file keeps the default Other.
    if (S_ISDIR(info.st_mode)) {
        result.kind = EntryKind::Folder;
    } else if (S_ISREG(info.st_mode)) {
        result.kind = EntryKind::Regular;
    }
    result.size = static_cast<std::uint64_t>(info.st_size);
    return result;
}

void OpenFile::allow_waiting() {
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
}

Result<std::size_t> OpenFile::read_at(std::uint64_t at, std::span<std::uint8_t> into) {
    for (;;) {
        // One pread: a short count is returned as it is, and only EINTR is retried.
        ssize_t got = ::pread(m_fd, into.data(), into.size(), static_cast<off_t>(at));
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return fail(os_error_text(errno));
        }
    }
}

Status OpenFile::write_all_at(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The offset at + done makes each further write continue after the bytes already written.
        ssize_t put =
            ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(os_error_text(errno));
        }
        done += static_cast<std::size_t>(put);
    }
    return Done{};
}

Status OpenFile::truncate(std::uint64_t length) {
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        return fail(os_error_text(errno));
    }
    return Done{};
}

Status OpenFile::close() {
    // m_fd becomes -1 before the result is checked, so even a failed close gives up the descriptor
    // and the destructor never closes it again.
    int result = ::close(std::exchange(m_fd, -1));
    if (result != 0) {
        return fail(os_error_text(errno));
    }
    return Done{};
}

Result<std::FILE*> OpenFile::take_as_read_stream() {
    // Only when fdopen succeeds is m_fd cleared; after a failure this object still owns the
    // descriptor.
    std::FILE* stream = ::fdopen(m_fd, "rb");
    if (stream == nullptr) {
        return fail(os_error_text(errno));
    }
    m_fd = -1;
    return stream;
}

void OpenFile::release() {
    // Forgets the descriptor without closing it.
    m_fd = -1;
}

} // namespace rs::platform
