#include "discovery/output_naming.h"

#include "platform/entry.h"
#include "platform/system.h"

namespace rs::discovery {

namespace {

// Any entry whose metadata can be read counts as taken, a folder or a link to one too.
bool entry_exists(const std::filesystem::path& path) {
    return platform::entry_kind(path) != platform::EntryKind::Missing;
}

} // namespace

std::filesystem::path unique_output_path(const std::filesystem::path& dir, std::string_view base) {
    std::size_t end = base.find_last_not_of(" -._");
    std::string stem =
        end == std::string_view::npos ? std::string("video") : std::string(base.substr(0, end + 1));
    std::filesystem::path candidate = dir / (stem + ".mp4");
    for (unsigned long n = 2; entry_exists(candidate); ++n) {
        candidate = dir / (stem + " (" + std::to_string(n) + ").mp4");
    }
    return candidate;
}

std::string suggest_output(std::string_view dir, std::string_view base) {
    return platform::path_text(unique_output_path(std::filesystem::path(std::string(dir)), base));
}

} // namespace rs::discovery
