/*
 * Names this process's temporary folder that holds thumbnails.
 */
#include "discovery/thumbnails.h"
#include "platform/private_folder.h"

namespace rs::discovery {

std::filesystem::path thumbnail_folder() {
    return platform::process_temp_folder("thumbs");
}

} // namespace rs::discovery
