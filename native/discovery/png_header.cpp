// The PNG reader: the signature and the header chunk, which must come first, then the heads of
// the chunks before the picture data for a palette's transparency.

#include <array>
#include <csetjmp>
#include <string_view>

#include <png.h>

#include "discovery/header_readers.h"

namespace rs::discovery {

namespace {

struct PngContext {
    std::jmp_buf jump;
    ErrorText error;
};

void png_fail(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    context->error.set(message);
    std::longjmp(context->jump, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {
}

// Chunks a paletted PNG may have before its picture data for its transparency to be known.
constexpr std::size_t PNG_CHUNK_LIMIT = 256;

// The library's reader that takes bytes as they come processes the header chunk as soon as it
// has it whole and keeps what follows for later, so it is handed exactly those bytes.
bool read_png(FileHead head, PictureSize& size, int& colour_type, ErrorText& error) {
    PngContext context;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, png_fail, png_ignore_warning);
    if (png == nullptr) {
        error.set("out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(context.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = context.error;
        return false;
    }
    png_set_progressive_read_fn(png, nullptr, nullptr, nullptr, nullptr);
    png_process_data(png, info, const_cast<unsigned char*>(head.data()), head.size());
    size.width = png_get_image_width(png, info);
    size.height = png_get_image_height(png, info);
    colour_type = png_get_color_type(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (size.width == 0 || size.height == 0) {
        error.set("the file is cut short");
        return false;
    }
    return true;
}

// Whether a paletted PNG may make palette entries transparent: a tRNS chunk, which stands between
// the header chunk and the picture data. Only the chunks' heads are read, each chunk passed over
// by its length; a picture whose data does not begin within PNG_CHUNK_LIMIT chunks counts as
// transparent, which costs it no more than a conversion.
bool png_palette_may_be_transparent(platform::OpenFile& file) {
    std::uint64_t at = PNG_HEAD_LENGTH;
    for (std::size_t chunk = 0; chunk < PNG_CHUNK_LIMIT; ++chunk) {
        std::array<unsigned char, 8> head{};
        Result<std::size_t> got = file.read_at(at, head);
        if (!got || *got < head.size()) {
            // Cut short before its picture data: the encoder shows nothing of it.
            return false;
        }
        const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
        if (type == "tRNS") {
            return true;
        }
        if (type == "IDAT" || type == "IEND") {
            return false;
        }
        const std::uint64_t length = std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 |
                                     std::uint64_t{head[2]} << 8 | head[3];
        // The chunk's head, its data and its checksum.
        at += 8 + length + 4;
    }
    return true;
}

} // namespace

Result<PictureHeader> read_png_header(platform::OpenFile& file, FileHead head) {
    if (head.size() < 8 || png_sig_cmp(head.data(), 0, 8) != 0) {
        return fail("not a PNG file");
    }
    PictureHeader header;
    int colour_type = 0;
    ErrorText error;
    if (!read_png(head, header.stored, colour_type, error)) {
        return fail(error.text);
    }
    header.palette_alpha =
        colour_type == PNG_COLOR_TYPE_PALETTE && png_palette_may_be_transparent(file);
    return header;
}

} // namespace rs::discovery
