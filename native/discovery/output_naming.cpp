#include "discovery/output_naming.h"

#include <sys/stat.h>

#include "discovery/path_parts.h"
#include "platform/system.h"

namespace rs {

namespace {

// Any entry whose metadata can be read counts as taken, a folder or a link to one too.
bool entry_exists(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::string file_name_text(const std::filesystem::path& path)
{
    std::optional<std::string_view> name = last_name(path.native());
    return name ? platform::lossy_utf8(*name) : std::string();
}

std::filesystem::path unique_output_path(const std::filesystem::path& dir, std::string_view base)
{
    std::size_t end = base.find_last_not_of(" -._");
    std::string stem = end == std::string_view::npos ? std::string("video")
                                                     : std::string(base.substr(0, end + 1));
    std::filesystem::path candidate = dir / (stem + ".mp4");
    for (unsigned long n = 2; entry_exists(candidate); ++n) {
        candidate = dir / (stem + " (" + std::to_string(n) + ").mp4");
    }
    return candidate;
}

std::string suggest_output(std::string_view dir, std::string_view base)
{
    return platform::path_text(unique_output_path(std::filesystem::path(std::string(dir)), base));
}

} // namespace rs
