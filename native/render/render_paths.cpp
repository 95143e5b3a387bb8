#include "render/render_paths.h"

#include <string>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace rs {

fs::path partial_path_for(const fs::path& output)
{
    // A trailing separator names the same entry as the path without it.
    fs::path trimmed = output;
    while (trimmed.has_relative_path() && !trimmed.has_filename()) {
        trimmed = trimmed.parent_path();
    }
    const fs::path name = trimmed.filename();
    if (!trimmed.has_relative_path() || name.empty() || name == "." || name == "..") {
        return output / ".partial";
    }
    fs::path partial = trimmed;
    partial.replace_filename(name.native() + ".partial");
    return partial;
}

fs::path render_temp_folder()
{
    return platform::temp_dir() / ("rlsmith-" + std::to_string(platform::process_id()) + "-render");
}

} // namespace rs
