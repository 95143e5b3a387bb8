#include "discovery/picture_file.h"

#include <string>
#include <string_view>

namespace rs::discovery {

std::optional<PictureFormat> picture_format_of(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::size_t dot = text.rfind('.');
    std::size_t slash = text.rfind('/');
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

} // namespace rs::discovery
