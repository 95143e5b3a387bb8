#include "discovery/path_parts.h"

namespace rs {

namespace {

// The end of the meaningful part of `path`: trailing separators and "." components dropped.
std::size_t trimmed_end(std::string_view path)
{
    std::size_t end = path.size();
    while (end > 0) {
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

std::optional<std::string_view> last_name(std::string_view path)
{
    std::size_t end = trimmed_end(path);
    if (end == 0) {
        return std::nullopt;
    }
    std::size_t begin = path.rfind('/', end - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::string_view name = path.substr(begin, end - begin);
    if (name == "..") {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string_view> parent_part(std::string_view path)
{
    std::optional<std::string_view> name = last_name(path);
    if (!name) {
        return std::nullopt;
    }
    std::size_t begin = static_cast<std::size_t>(name->data() - path.data());
    std::string_view rest = path.substr(0, begin);
    std::size_t end = trimmed_end(rest);
    if (end == 0 && !rest.empty() && rest.front() == '/') {
        return path.substr(0, 1);
    }
    return rest.substr(0, end);
}

std::filesystem::path folder_of(const std::filesystem::path& path)
{
    std::optional<std::string_view> parent = parent_part(path.native());
    if (!parent || parent->empty()) {
        return ".";
    }
    return std::filesystem::path(std::string(*parent));
}

std::string_view name_stem(std::string_view name)
{
    std::size_t dot = name.rfind('.');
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
