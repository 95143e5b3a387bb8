/*
 * Finds which picture format a path holds, first by its extension and then by the signature in its
 * first bytes, which wins over the extension when it is PNG, JPEG or TIFF. picture_format_in
 * relies on open_picture_file, which relies on picture_format_of. The file is opened without
 * waiting and is switched to waiting reads only once its info shows a regular file.
 */
#include "discovery/picture_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rs::discovery {

std::optional<PictureFormat> picture_format_of(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::size_t dot = text.rfind('.');
    std::size_t slash = text.rfind('/');
    // A dot before the last slash belongs to a directory name, so "shots.d/a" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::optional<PictureType> type = picture_type(std::string_view(text).substr(dot + 1));
    if (!type) {
        return std::nullopt;
    }
    return type->format;
}

Result<PictureFile> open_picture_file(const std::filesystem::path& path) {
    std::optional<PictureFormat> format = picture_format_of(path);
    if (!format) {
        return fail("not a PNG, JPEG, TIFF or TGA file name");
    }
    Result<platform::OpenFile> file =
        platform::OpenFile::open(path, platform::Access::Read, platform::Opening::NeverWaits);
    if (!file) {
        return fail(file.error());
    }
    Result<platform::OpenFileInfo> info = file->info();
    if (!info) {
        return fail(info.error());
    }
    if (info->kind == platform::EntryKind::Regular) {
        file->allow_waiting();
    }
    return PictureFile{*format, std::move(*file), *info};
}

std::optional<PictureFormat> picture_format_in(const std::filesystem::path& path) {
    Result<PictureFile> picture = open_picture_file(path);
    if (!picture) {
        return std::nullopt;
    }
    // No bytes are read from anything but a regular file, so its extension alone decides.
    if (picture->info.kind != platform::EntryKind::Regular) {
        return picture->format;
    }
    std::array<std::uint8_t, 4> head{};
    Result<std::size_t> got = picture->file.read_at(0, head);
    if (!got) {
        return std::nullopt;
    }
    using namespace std::string_view_literals;
    // A short read gives a shorter view, so a file under four bytes matches no signature and falls
    // back to its extension.
    const std::string_view start(reinterpret_cast<const char*>(head.data()), *got);
    if (start == "\x89PNG"sv) {
        return PictureFormat::Png;
    }
    if (start.starts_with("\xFF\xD8\xFF"sv)) {
        return PictureFormat::Jpeg;
    }
    if (start == "II*\0"sv || start == "MM\0*"sv) {
        return PictureFormat::Tiff;
    }
    // TGA, or any unmatched start, keeps the format its extension names.
    return picture->format;
}

} // namespace rs::discovery
