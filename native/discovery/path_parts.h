#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rs {

// Paths are taken apart by the same rules everywhere: repeated separators count as one, and
// "." components and trailing separators do not count.

// The last component's bytes, when it is a name (not "..", not a root, not empty).
std::optional<std::string_view> last_name(std::string_view path);

// The path without its last name and the separators before it; "" for a bare name, nothing when
// the path has no last name.
std::optional<std::string_view> parent_part(std::string_view path);

// The folder a named entry lies in; "." when the path has no folder part.
std::filesystem::path folder_of(const std::filesystem::path& path);

// A file name without its last extension (a leading '.' starts no extension).
std::string_view name_stem(std::string_view name);

// The text after the last '.', or nothing when there is none or the only '.' comes first.
std::optional<std::string_view> name_extension(std::string_view name);

// ASCII letters lowered, other bytes kept.
std::string ascii_lower(std::string_view text);

} // namespace rs
