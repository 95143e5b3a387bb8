// Feeds arbitrary output, in arbitrary pieces, to the bounded keeper of a child's output. The
// first bytes choose the bounds (small, so that they are reached) and the size of the pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bounded_text.h"
#include "platform/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const bool whole = (data[0] & 0x80) != 0;
    const rs::platform::OutputBounds bounds =
        whole ? rs::platform::WHOLE_OUTPUT
              : rs::platform::OutputBounds{data[0] & 0x7Fu, data[1], std::size_t{data[2]} + 1};
    const std::size_t piece = std::size_t{data[3]} + 1;
    const std::string_view output(reinterpret_cast<const char*>(data) + 4, size - 4);

    rs::platform::BoundedText kept(bounds);
    for (std::size_t at = 0; at < output.size(); at += piece) {
        kept.append(output.substr(at, piece));
    }
    const std::string text = kept.text();
    // Nothing dropped means everything kept, as it came.
    if (!kept.dropped() && text != output) {
        std::abort();
    }
    if (whole && (kept.dropped() || text != output)) {
        std::abort();
    }
    // Whole lines of the head, whole lines of the tail and the start of the line in progress.
    if (!whole && text.size() > bounds.head + bounds.tail + bounds.line) {
        std::abort();
    }
    // Cutting a long line never splits a character.
    if (rs::platform::is_utf8(output) && !rs::platform::is_utf8(text)) {
        std::abort();
    }
    return 0;
}
