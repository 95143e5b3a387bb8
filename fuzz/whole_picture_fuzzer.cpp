// Feeds arbitrary bytes to the whole-picture check as a PNG, JPEG, TIFF or TGA file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "discovery/picture_check.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rs::Status whole = rs::discovery::read_whole_picture(rs::fuzz::picture_file(data, size));
    // A picture that is not whole says why in one of two ways.
    if (!whole && whole.error() != "the picture data is cut short or damaged" &&
        whole.error() != "the picture is larger than the app can use") {
        std::abort();
    }
    return 0;
}
