#include "discovery/frame_name.h"

#include "platform/path_parts.h"

namespace rs {

bool is_picture_extension(std::string_view ext)
{
    // Runs for every entry of a folder of frames, so it lowers into a small buffer.
    if (ext.size() < 3 || ext.size() > 4) {
        return false;
    }
    char lowered[4];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view name(lowered, ext.size());
    return name == "png" || name == "jpg" || name == "jpeg" || name == "tif" || name == "tiff"
        || name == "tga";
}

std::optional<FrameNameView> split_frame_name(std::string_view name)
{
    if (name.empty() || name.front() == '.') {
        return std::nullopt;
    }
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !is_picture_extension(name.substr(dot + 1))) {
        return std::nullopt;
    }
    std::size_t begin = dot;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') {
        --begin;
    }
    std::size_t digit_count = dot - begin;
    if (digit_count == 0 || digit_count > MAX_FRAME_DIGITS) {
        return std::nullopt;
    }
    return FrameNameView{name.substr(0, begin), name.substr(begin, digit_count),
                         name.substr(dot + 1)};
}

std::optional<FrameName> parse_frame_name(std::string_view name)
{
    std::optional<FrameNameView> frame = split_frame_name(name);
    if (!frame) {
        return std::nullopt;
    }
    return FrameName{std::string(frame->prefix), std::string(frame->digits),
                     std::string(frame->ext)};
}

std::optional<FrameGroupKey> frame_name_key(const std::filesystem::path& path)
{
    std::optional<FrameName> frame = parse_frame_name(platform::file_name_text(path));
    if (!frame) {
        return std::nullopt;
    }
    return FrameGroupKey{std::move(frame->prefix), static_cast<std::uint32_t>(frame->digits.size()),
                         std::move(frame->ext)};
}

} // namespace rs
