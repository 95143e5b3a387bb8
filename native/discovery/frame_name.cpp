/*
 * Builds and takes apart frame file names made of a prefix, a zero-filled number, a dot and a
 * picture extension. split_frame_name finds the digit run before the last dot, and
 * parse_frame_name and frame_name_key copy its parts. frame_file_name writes a name from the
 * parts, and frame_number_of accepts only the names it would write.
 */
#include "discovery/frame_name.h"

#include <charconv>
#include <system_error>

#include "base/ascii.h"
#include "discovery/picture_type.h"
#include "platform/path_parts.h"

namespace rs::discovery {

std::string frame_file_name(std::string_view prefix, std::uint64_t number,
                            std::uint64_t digit_count, std::string_view ext) {
    std::string digits = std::to_string(number);
    std::string name(prefix);
    // A number wider than digit_count is written in full and never cut: 12345 with 3 digits gives
    // "12345".
    if (digits.size() < digit_count) {
        name.append(digit_count - digits.size(), '0');
    }
    name += digits;
    name += '.';
    name += ext;
    return name;
}

std::optional<std::uint64_t> frame_number_of(std::string_view name, std::string_view prefix,
                                             std::uint64_t digit_count, std::string_view ext) {
    const std::string suffix = "." + std::string(ext);
    // At least one character must stand between the prefix and the suffix, so the digit text is
    // never empty.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // Zero-filled to `digit_count` digits and no further: wider digits than the number's own
    // must be exactly that many.
    const std::size_t own = std::to_string(number).size();
    // With digit_count 4, "0042" passes and "42" fails. With digit_count 2, "42" and "12345" pass
    // at their own width, while "042" fails.
    if (digits.size() == own ? digit_count > own : digits.size() != digit_count) {
        return std::nullopt;
    }
    return number;
}

std::optional<FrameNameView> split_frame_name(std::string_view name) {
    if (name.empty() || name.front() == '.') {
        return std::nullopt;
    }
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !is_picture_extension(name.substr(dot + 1))) {
        return std::nullopt;
    }
    std::size_t begin = dot;
    // Walks back from the dot over ASCII digits, so "shot_0001.png" gives prefix "shot_", digits
    // "0001" and extension "png".
    while (begin > 0 && is_ascii_digit(name[begin - 1])) {
        --begin;
    }
    std::size_t digit_count = dot - begin;
    // A name with no digits before the dot, such as "shot.png", is no frame name.
    if (digit_count == 0 || digit_count > MAX_FRAME_DIGITS) {
        return std::nullopt;
    }
    return FrameNameView{name.substr(0, begin), name.substr(begin, digit_count),
                         name.substr(dot + 1)};
}

std::optional<FrameName> parse_frame_name(std::string_view name) {
    std::optional<FrameNameView> frame = split_frame_name(name);
    if (!frame) {
        return std::nullopt;
    }
    return FrameName{std::string(frame->prefix), std::string(frame->digits),
                     std::string(frame->ext)};
}

std::optional<FrameGroupKey> frame_name_key(const std::filesystem::path& path) {
    std::optional<FrameName> frame = parse_frame_name(platform::file_name_text(path));
    if (!frame) {
        return std::nullopt;
    }
    return FrameGroupKey{std::move(frame->prefix), static_cast<std::uint32_t>(frame->digits.size()),
                         std::move(frame->ext)};
}

} // namespace rs::discovery
