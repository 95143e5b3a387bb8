#include <string>

#include "discovery/thumbnails.h"
#include "platform/system.h"

namespace rs {

std::filesystem::path thumbnail_folder() {
    return platform::temp_dir() / ("rlsmith-" + std::to_string(platform::process_id()) + "-thumbs");
}

} // namespace rs
