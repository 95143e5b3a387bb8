/*
 * Reads a picture file's header: it opens the file, checks that it is a regular file, reads up to
 * PNG_HEAD_LENGTH bytes from its start and hands them to the reader of the format chosen for the
 * file. read_picture_header adds the size refusal only where the format reader gave none, and
 * picture_size turns either a failure or a refusal into an error.
 */
#include "discovery/picture_size.h"

#include <array>
#include <cerrno>

#include "discovery/header_readers.h"
#include "discovery/picture_file.h"
#include "discovery/picture_refusals.h"
#include "platform/open_file.h"
#include "platform/process.h"

namespace rs::discovery {

namespace {

Result<PictureHeader> read_header(const std::filesystem::path& path) {
    Result<PictureFile> picture = open_picture_file(path);
    if (!picture) {
        return fail(picture.error());
    }
    // A folder fails with the system's own text for EISDIR rather than a generic message.
    if (picture->info.kind == platform::EntryKind::Folder) {
        return fail(platform::os_error_text(EISDIR));
    }
    if (picture->info.kind != platform::EntryKind::Regular) {
        return fail("not a regular file");
    }
    platform::OpenFile& file = picture->file;

    std::array<unsigned char, PNG_HEAD_LENGTH> bytes{};
    Result<std::size_t> got = file.read_at(0, bytes);
    if (!got) {
        return fail(got.error());
    }
    // Only the *got bytes actually read are handed on, so a file shorter than the buffer looks
    // short to each reader.
    const FileHead head(bytes.data(), *got);

    switch (picture->format) {
    case PictureFormat::Png:
        return read_png_header(file, head);
    case PictureFormat::Jpeg:
        return read_jpeg_header(file, head);
    case PictureFormat::Tiff:
        return read_tiff_header(file, picture->info.size, path.c_str(), head);
    case PictureFormat::Tga:
        return read_tga_header(head);
    }
    // Reached only when the format matches none of the cases above.
    return fail("not a PNG, JPEG, TIFF or TGA file name");
}

} // namespace

Result<PictureHeader> read_picture_header(const std::filesystem::path& path) {
    Result<PictureHeader> header = read_header(path);
    // A refusal from the format reader is kept over the size bound, and the bound is tested on the
    // stored size, not the shown one.
    if (header && header->refusal.empty() && too_many_pixels(header->stored)) {
        header->refusal = TOO_MANY_PIXELS;
    }
    return header;
}

Result<PictureSize> picture_size(const std::filesystem::path& path) {
    Result<PictureHeader> header = read_picture_header(path);
    if (!header) {
        return fail(header.error());
    }
    if (!header->refusal.empty()) {
        return fail(header->refusal);
    }
    // The stored size passed the bound above, while the caller gets the shown size.
    return header->shown();
}

} // namespace rs::discovery
