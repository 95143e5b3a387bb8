/*
 * Splits names at their last dot and lowers ASCII letters byte by byte, without any locale.
 */
#include "discovery/path_parts.h"

namespace rs {

std::string_view name_stem(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    // A dot at index 0 starts a hidden name such as ".profile", not an extension. "a.tar.gz"
    // splits into "a.tar" and "gz".
    if (dot == std::string_view::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

std::optional<std::string_view> name_extension(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    // A trailing dot gives an empty extension rather than nothing.
    return name.substr(dot + 1);
}

std::string ascii_lower(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

} // namespace rs
