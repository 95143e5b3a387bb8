#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rs::platform {

// Paths are taken apart by the same rules everywhere: repeated separators count as one, and
// "." components and trailing separators do not count.

// The last component's bytes, when it is a name (not "..", not a root, not empty).
std::optional<std::string_view> last_name(std::string_view path);

// The path without its last name and the separators before it; "" for a bare name, nothing when
// the path has no last name.
std::optional<std::string_view> parent_part(std::string_view path);

// The folder a named entry lies in; "." when the path has no folder part.
std::filesystem::path folder_of(const std::filesystem::path& path);

// A path's last component as text ("" when it has none); invalid characters are replaced.
std::string file_name_text(const std::filesystem::path& path);

} // namespace rs::platform
