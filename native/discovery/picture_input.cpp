#include "discovery/picture_input.h"

namespace rs::discovery {

std::vector<std::string> single_picture_input(const std::string& path) {
    if (path.find('%') == std::string::npos) {
        return {"-i", path};
    }
    // Only the image2 reader knows the option, so it is named; it picks the picture format by
    // the extension, as the scan's own picture reader does.
    return {"-f", "image2", "-pattern_type", "none", "-i", path};
}

} // namespace rs::discovery
