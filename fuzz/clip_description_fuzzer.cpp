// Feeds arbitrary text to the reader of the encoder's description of a clip, as if the encoder had
// printed it: much of it comes from the clip's own metadata.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discovery/input_description.h"
#include "discovery/video_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)rs::discovery::read_input_description(text);
    const rs::Result<rs::records::SequenceInfo> clip =
        rs::discovery::describe_video("/nonexistent-folder/clip.mp4", text);
    if (clip) {
        // The shot the page gets has a picture, a length in frames and a usable rate.
        if (clip->width < 16 || clip->height < 16 || clip->count < 1 || clip->fps_den == 0 ||
            clip->mode.kind() != rs::records::ShotKind::Video) {
            std::abort();
        }
    }
    return 0;
}
