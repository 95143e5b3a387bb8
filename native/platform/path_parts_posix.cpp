/*
 * Splits POSIX paths as bytes; every result is a view into the caller's string. trimmed_end drops
 * trailing separators and "." components, last_name takes the component ending there, and
 * parent_part what stands before it.
 */
#include "platform/path_parts.h"
#include "platform/utf8_text.h"

namespace rs::platform {

namespace {

// The end of the meaningful part of `path`: trailing separators and "." components dropped.
std::size_t trimmed_end(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0) {
        // For "a/b/./" the loop drops "/", then "." (after a "/"), then "/", and ends after "b". A
        // ".." stops it, since its "." follows another ".".
        if (path[end - 1] == '/') {
            --end;
        } else if (path[end - 1] == '.' && (end == 1 || path[end - 2] == '/')) {
            --end;
        } else {
            break;
        }
    }
    return end;
}

} // namespace

std::optional<std::string_view> last_name(std::string_view path) {
    std::size_t end = trimmed_end(path);
    if (end == 0) {
        return std::nullopt;
    }
    // For "a/b/./", begin is 2 and the name is "b". For "/", the trimmed end is 0 and there is no
    // name.
    std::size_t begin = path.rfind('/', end - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::string_view name = path.substr(begin, end - begin);
    if (name == "..") {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string_view> parent_part(std::string_view path) {
    std::optional<std::string_view> name = last_name(path);
    if (!name) {
        return std::nullopt;
    }
    // The name is a view into path, so the pointer difference is its offset.
    std::size_t begin = static_cast<std::size_t>(name->data() - path.data());
    std::string_view rest = path.substr(0, begin);
    std::size_t end = trimmed_end(rest);
    // When only separators precede the name, as in "//a", the parent is the root "/". A bare "a"
    // gives "".
    if (end == 0 && !rest.empty() && rest.front() == '/') {
        return path.substr(0, 1);
    }
    return rest.substr(0, end);
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::optional<std::string_view> parent = parent_part(path.native());
    // A bare name, or a path without a last name such as ".." or "/", gives ".".
    if (!parent || parent->empty()) {
        return ".";
    }
    return std::filesystem::path(std::string(*parent));
}

std::string file_name_text(const std::filesystem::path& path) {
    std::optional<std::string_view> name = last_name(path.native());
    // lossy_utf8 converts the name's bytes to text, replacing invalid characters.
    return name ? lossy_utf8(*name) : std::string();
}

} // namespace rs::platform
