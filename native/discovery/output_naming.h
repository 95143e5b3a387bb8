#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rs::discovery {

// A free "{base}.mp4" / "{base} ({n}).mp4" path inside `dir`; nothing is created.
std::filesystem::path unique_output_path(const std::filesystem::path& dir, std::string_view base);

// The body of the suggest_output command: unique_output_path of the folder `dir` and `base`, as
// text.
std::string suggest_output(std::string_view dir, std::string_view base);

} // namespace rs::discovery
