// Feeds arbitrary bytes to the picture-header reader as a PNG, JPEG, TIFF or TGA file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "discovery/picture_size.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rs::Result<rs::discovery::PictureHeader> header =
        rs::discovery::read_picture_header(rs::fuzz::picture_file(data, size));
    if (header) {
        // A picture the app takes has pixels, and an orientation the encoder knows.
        if (header->refusal.empty() && (header->stored.width == 0 || header->stored.height == 0)) {
            std::abort();
        }
        if (header->orientation < 1 || header->orientation > 8) {
            std::abort();
        }
    } else if (header.error().empty()) {
        std::abort();
    }
    return 0;
}
