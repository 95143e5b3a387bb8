#include "spherical/spherical_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <vector>

#include "platform/process.h"
#include "spherical/box_reader.h"
#include "spherical/moov_tagger.h"
#include "spherical/spherical_boxes.h"
#include "spherical/tag_messages.h"

namespace rs {
namespace {

class File {
public:
    explicit File(int fd)
        : m_fd(fd)
    {
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int fd() const { return m_fd; }
    // Closing is where some file systems report a failed write.
    int close()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// One read of up to `size` bytes; the count, or -1 with errno set.
ssize_t read_once(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t at)
{
    for (;;) {
        ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(at));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Fills `buffer` from `at`; the error text on failure.
std::optional<std::string> read_exact(int fd, std::vector<std::uint8_t>& buffer, std::uint64_t at)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = read_once(fd, buffer.data() + done, buffer.size() - done, at + done);
        if (got < 0) {
            return tag_error(errno);
        }
        if (got == 0) {
            return std::string("Couldn't tag the video as 360°: unexpected end of file");
        }
        done += static_cast<std::size_t>(got);
    }
    return std::nullopt;
}

std::optional<std::string> write_all(int fd, const std::vector<std::uint8_t>& buffer,
                                     std::uint64_t at)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t put = ::pwrite(fd, buffer.data() + done, buffer.size() - done,
                               static_cast<off_t>(at + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tag_error(errno);
        }
        done += static_cast<std::size_t>(put);
    }
    return std::nullopt;
}

struct IndexSpan {
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

// Walks the top-level boxes by their headers alone and finds the last `moov`.
Result<std::optional<IndexSpan>> find_index(int fd, std::uint64_t length)
{
    std::optional<IndexSpan> index;
    std::uint64_t position = 0;
    while (length >= 8 && position <= length - 8) {
        std::uint8_t header[16];
        ssize_t got = read_once(fd, header, sizeof header, position);
        if (got < 0) {
            return fail(tag_error(errno));
        }
        if (got < 8) {
            break;
        }
        const ByteView bytes(header, static_cast<std::size_t>(got));
        std::uint64_t size = read_u32(bytes, 0);
        if (size == 0) {
            size = length - position;
        } else if (size == 1) {
            if (got < 16) {
                return fail(MESSAGE_STRUCTURE);
            }
            size = read_u64(bytes, 8);
        }
        if (size < 8 || size > length - position) {
            return fail(MESSAGE_STRUCTURE);
        }
        if (header[4] == 'm' && header[5] == 'o' && header[6] == 'o' && header[7] == 'v') {
            index = IndexSpan{position, size};
        }
        position += size;
    }
    return index;
}

} // namespace

std::string tag_error(int error_number)
{
    return "Couldn't tag the video as 360°: " + platform::os_error_text(error_number);
}

Status tag_spherical_file(const std::filesystem::path& path)
{
    File file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.fd() < 0) {
        return fail(tag_error(errno));
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) {
        return fail(tag_error(errno));
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);

    Result<std::optional<IndexSpan>> found = find_index(file.fd(), length);
    if (!found) {
        return fail(found.error());
    }
    if (!found.value()) {
        return fail(MESSAGE_NO_INDEX);
    }
    const IndexSpan span = *found.value();
    if (span.position + span.size != length) {
        return fail(MESSAGE_INDEX_NOT_LAST);
    }
    if (span.size > LARGEST_TAGGED_INDEX) {
        return fail(MESSAGE_INDEX_TOO_LARGE);
    }

    std::vector<std::uint8_t> index;
    try {
        // Room for both insertions up front, so growing never copies a large index again.
        index.reserve(span.size + build_sv3d_box().size() + build_spherical_uuid_box().size());
        index.resize(span.size);
    } catch (const std::bad_alloc&) {
        return fail(tag_error(ENOMEM));
    }
    if (auto error = read_exact(file.fd(), index, span.position)) {
        return fail(*error);
    }

    Result<Tagging> tagged = [&]() -> Result<Tagging> {
        try {
            return tag_moov(index);
        } catch (const std::bad_alloc&) {
            return fail(tag_error(ENOMEM));
        }
    }();
    if (!tagged) {
        return fail(tagged.error());
    }
    if (tagged.value() == Tagging::NoVideoTrack) {
        return fail(MESSAGE_NO_VIDEO_TRACK);
    }

    if (::ftruncate(file.fd(), static_cast<off_t>(span.position)) != 0) {
        return fail(tag_error(errno));
    }
    if (auto error = write_all(file.fd(), index, span.position)) {
        return fail(*error);
    }
    if (file.close() != 0) {
        return fail(tag_error(errno));
    }
    return Done{};
}

} // namespace rs
