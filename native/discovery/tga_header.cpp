// The TGA reader: all it needs stands in the file's fixed head.

#include "discovery/header_readers.h"
#include "discovery/picture_refusals.h"
#include "discovery/tga_head.h"

namespace rs::discovery {

Result<PictureHeader> read_tga_header(FileHead bytes) {
    std::optional<TgaHead> head = read_tga_head(bytes);
    if (!head) {
        return fail("not a TGA file");
    }
    const unsigned depth = head->depth;
    bool known_depth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (head->map_type > 1 || !head->known_type() || !known_depth || head->width == 0 ||
        head->height == 0) {
        return fail("not a TGA file");
    }
    PictureHeader picture{{head->width, head->height}, UPRIGHT, {}};
    picture.refusal = tga_refusal(head->colour_mapped(), depth);
    // A map of four bytes an entry carries an alpha channel.
    picture.palette_alpha =
        head->colour_mapped() && head->map_type == 1 && head->map_entry_bits == 32;
    return picture;
}

} // namespace rs::discovery
