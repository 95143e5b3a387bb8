/*
 * Splits a file name at its last dot: "a.tar.gz" gives stem "a.tar" and extension "gz", and a name
 * whose only dot comes first stays whole.
 */
#include "discovery/file_name_parts.h"

namespace rs::discovery {

std::string_view name_stem(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

std::optional<std::string_view> name_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    // A trailing dot gives an empty extension, not nothing: "clip." gives "".
    return name.substr(dot + 1);
}

} // namespace rs::discovery
