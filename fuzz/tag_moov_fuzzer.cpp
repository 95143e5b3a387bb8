// Feeds arbitrary bytes to the index editor as if they were a movie index read from a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "spherical/box_reader.h"
#include "spherical/moov_tagger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> original(data, data + size);
    std::vector<std::uint8_t> index = original;
    rs::Result<rs::spherical::Tagging> tagged = rs::spherical::tag_moov(index);
    if (tagged.has_value()) {
        const std::size_t grown = index.size() - original.size();
        if (tagged.value() == rs::spherical::Tagging::NoVideoTrack && index != original) {
            std::abort();
        }
        // Only the two boxes may have been added: sv3d (90 bytes), uuid (440 bytes), or both.
        if (index.size() < original.size() ||
            (grown != 0 && grown != 90 && grown != 440 && grown != 530)) {
            std::abort();
        }
        // A tagged index still starts with a readable box.
        if (tagged.value() == rs::spherical::Tagging::Tagged &&
            rs::spherical::parse_boxes(index, 0, index.size()).empty()) {
            std::abort();
        }
    }
    return 0;
}
