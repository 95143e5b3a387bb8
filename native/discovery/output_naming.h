#pragma once

#include <filesystem>
#include <string>

namespace rs {

// A path's last component as text ("" when it has none); invalid characters are replaced.
std::string file_name_text(const std::filesystem::path& path);

// A free "{base}.mp4" / "{base} ({n}).mp4" path inside `dir`; nothing is created.
std::filesystem::path unique_output_path(const std::filesystem::path& dir, std::string_view base);

} // namespace rs
