/*
 * Creates a file with O_EXCL and O_NOFOLLOW and records its device and inode from fstat.
 * still_at_its_path compares them with an lstat of the path, and remove only unlinks when they
 * match. reopen_path relies on Linux's /proc/self/fd. Moves hand the descriptor over and leave -1
 * behind.
 */
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/new_file.h"
#include "platform/process.h"

namespace rs::platform {

NewFile::NewFile(NewFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_device(other.m_device)
    , m_inode(other.m_inode) {
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        // The file held now is closed before the other's is taken.
        close();
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

NewFile::~NewFile() {
    close();
}

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
    // O_EXCL refuses any entry that stands there, a link included, so the file is always one
    // this call made.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(os_error_text(errno));
    }
    struct stat info {};
    // fstat failed: the descriptor is closed and the name this call just created is unlinked.
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail(os_error_text(error));
    }
    NewFile file;
    file.m_path = path;
    file.m_fd = fd;
    file.m_device = static_cast<unsigned long long>(info.st_dev);
    file.m_inode = static_cast<unsigned long long>(info.st_ino);
    return file;
}

bool NewFile::still_at_its_path() const {
    struct stat info {};
    // lstat, not stat, so a link now standing at the path does not match. A moved-from object has
    // an empty path.
    if (m_path.empty() || ::lstat(m_path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_dev) == m_device &&
           static_cast<unsigned long long>(info.st_ino) == m_inode;
}

std::string NewFile::reopen_path() const {
    // /proc/self/fd/N opens whatever the descriptor refers to, even after a rename or unlink.
    return "/proc/self/fd/" + std::to_string(m_fd);
}

void NewFile::remove() {
    if (still_at_its_path()) {
        ::unlink(m_path.c_str());
    }
}

void NewFile::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // -1 makes a second close, and the destructor after it, do nothing.
        m_fd = -1;
    }
}

Status write_new_file(const std::filesystem::path& path, std::string_view text) {
    // The NewFile closes as it goes out of scope. A write failure returns with what was written
    // left in the file.
    Result<NewFile> file = NewFile::create(path);
    if (!file) {
        return fail(file.error());
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop resumes at done; EINTR is retried.
        ssize_t wrote = ::write(file->fd(), text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(os_error_text(errno));
        }
        done += static_cast<std::size_t>(wrote);
    }
    return Done{};
}

} // namespace rs::platform
