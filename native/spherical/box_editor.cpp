/*
 * Grows a chain of nested boxes in a byte buffer by the length of an insertion, then splices the
 * bytes in. insert_in_box checks every header on the path before it writes any size, so a refusal
 * leaves the buffer as it was. has_open_size is the one check it shares with the tagger.
 */
#include "spherical/box_editor.h"

#include <algorithm>
#include <limits>

#include "spherical/tag_messages.h"

namespace rs::spherical {

bool has_open_size(ByteView index, const BoxSpan& box) {
    // Only the 32-bit form can store 0; a 16-byte header stores 1 in that word and keeps its real
    // size further on.
    return box.header_length == 8 && read_u32(index, box.offset) == 0;
}

Status insert_in_box(std::vector<std::uint8_t>& index, std::uint64_t position, ByteView insertion,
                     const SampleEntryPath& path, std::size_t depth) {
    const std::uint64_t n = insertion.size();
    // A depth above seven is cut to the path's length, so neither loop indexes past `path.boxes`.
    depth = std::min(depth, SampleEntryPath::DEPTH);
    if (position > index.size()) {
        return fail(MESSAGE_STRUCTURE);
    }
    // Every size is checked before any is written, so a refusal leaves the index untouched.
    for (std::size_t i = 0; i < depth; ++i) {
        const BoxSpan& box = path.boxes[i];
        if (box.offset > index.size() || index.size() - box.offset < box.header_length) {
            return fail(MESSAGE_STRUCTURE);
        }
        if (has_open_size(index, box)) {
            return fail(MESSAGE_STRUCTURE);
        }
        if (box.header_length == 16) {
            if (read_u64(index, box.offset + 8) > std::numeric_limits<std::uint64_t>::max() - n) {
                return fail(MESSAGE_BOX_TOO_LARGE);
            }
        } else if (read_u32(index, box.offset) + n > 0xFFFFFFFFULL) {
            return fail(MESSAGE_BOX_TOO_LARGE);
        }
    }
    for (std::size_t i = 0; i < depth; ++i) {
        const BoxSpan& box = path.boxes[i];
        if (box.header_length == 16) {
            write_u64(index, box.offset + 8, read_u64(index, box.offset + 8) + n);
        } else {
            write_u32(index, box.offset,
                      static_cast<std::uint32_t>(read_u32(index, box.offset) + n));
        }
    }
    index.insert(index.begin() + static_cast<std::ptrdiff_t>(position), insertion.begin(),
                 insertion.end());
    return Done{};
}

} // namespace rs::spherical
