/*
 * Tags an MP4 file on disk as a 360° video. find_index walks the top-level box headers to the last
 * moov, which must end the file and stay within LARGEST_TAGGED_INDEX. That index is read into
 * memory, edited by tag_moov and written back at its old position after the file is cut there.
 * System failures are reported behind TAG_FAILED, and an allocation failure is reported as ENOMEM.
 */
#include "spherical/spherical_tag.h"

#include <cerrno>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/open_file.h"
#include "platform/process.h"
#include "spherical/box_reader.h"
#include "spherical/moov_tagger.h"
#include "spherical/spherical_boxes.h"
#include "spherical/tag_messages.h"

namespace rs::spherical {
namespace {

constexpr const char* TAG_FAILED = "Couldn't tag the video as 360°: ";

// A failure of the system, told with the system's text.
Message tag_failure(const std::string& system_text) {
    return fail(TAG_FAILED + system_text);
}

// Fills `buffer` from `at`.
Status read_exact(platform::OpenFile& file, std::vector<std::uint8_t>& buffer, std::uint64_t at) {
    std::size_t done = 0;
    // read_at may return fewer bytes than asked for, so reading goes on from where it stopped.
    while (done < buffer.size()) {
        Result<std::size_t> got =
            file.read_at(at + done, std::span(buffer.data() + done, buffer.size() - done));
        if (!got) {
            return tag_failure(got.error());
        }
        // Zero bytes means the file ended early; without this check the loop would never end.
        if (*got == 0) {
            return fail("Couldn't tag the video as 360°: unexpected end of file");
        }
        done += *got;
    }
    return Done{};
}

struct IndexSpan {
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

// Walks the top-level boxes by their headers alone and finds the last `moov`.
Result<std::optional<IndexSpan>> find_index(platform::OpenFile& file, std::uint64_t length) {
    std::optional<IndexSpan> index;
    std::uint64_t position = 0;
    while (length >= 8 && position <= length - 8) {
        std::uint8_t header[16];
        // Up to 16 bytes are read, enough for the 64-bit size form; near the end of the file fewer
        // come back.
        Result<std::size_t> got = file.read_at(position, header);
        if (!got) {
            return tag_failure(got.error());
        }
        if (*got < 8) {
            break;
        }
        const ByteView bytes(header, *got);
        std::uint64_t size = read_u32(bytes, 0);
        if (size == 0) {
            size = length - position;
        } else if (size == 1) {
            if (*got < 16) {
                return fail(MESSAGE_STRUCTURE);
            }
            size = read_u64(bytes, 8);
        }
        // Unlike parse_boxes, a box that does not fit is an error here, not the end of the walk.
        if (size < 8 || size > length - position) {
            return fail(MESSAGE_STRUCTURE);
        }
        if (header[4] == 'm' && header[5] == 'o' && header[6] == 'o' && header[7] == 'v') {
            // A later moov replaces an earlier one, so the last one found is the one used.
            index = IndexSpan{position, size};
        }
        position += size;
    }
    return index;
}

} // namespace

std::string tag_error(int error_number) {
    return TAG_FAILED + platform::os_error_text(error_number);
}

Status tag_spherical_file(const std::filesystem::path& path) {
    Result<platform::OpenFile> file = platform::OpenFile::open(path, platform::Access::ReadWrite);
    if (!file) {
        return tag_failure(file.error());
    }
    Result<platform::OpenFileInfo> info = file->info();
    if (!info) {
        return tag_failure(info.error());
    }
    const std::uint64_t length = info->size;

    Result<std::optional<IndexSpan>> found = find_index(*file, length);
    if (!found) {
        return fail(found.error());
    }
    if (!found.value()) {
        return fail(MESSAGE_NO_INDEX);
    }
    const IndexSpan span = *found.value();
    // This sum cannot overflow, because find_index keeps each size within length - position. A
    // 500-byte moov at 1000 in a 1500-byte file passes; a file with any box after the moov fails
    // here.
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
        // The marker boxes are built only to measure them; resize then gives the buffer the
        // index's exact length for reading.
        index.resize(span.size);
    } catch (const std::bad_alloc&) {
        return fail(tag_error(ENOMEM));
    }
    if (Status read = read_exact(*file, index, span.position); !read) {
        return read;
    }

    // tag_moov's parsing and insertions allocate, so a bad_alloc becomes the ENOMEM message
    // instead of escaping.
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

    // The file is cut back to where the index began and the whole edited index is written from
    // there, so the file ends where the new index ends.
    if (Status cut = file->truncate(span.position); !cut) {
        return tag_failure(cut.error());
    }
    if (Status written = file->write_all_at(span.position, index); !written) {
        return tag_failure(written.error());
    }
    // Closing is where some file systems report a failed write.
    if (Status closed = file->close(); !closed) {
        return tag_failure(closed.error());
    }
    return Done{};
}

} // namespace rs::spherical
