#include "discovery/picture_check.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "discovery/picture_file.h"
#include "platform/open_file.h"
#include "platform/process.h"

namespace rs::discovery {

namespace {

constexpr const char* CUT_SHORT = "the picture data is cut short or damaged";

// A picture whose rows or strips would need more memory than this at once is left to the
// encoder: no frame a person renders has rows this large, and the check must stay cheap.
constexpr std::uint64_t LARGEST_PIECE = 256ULL * 1024 * 1024;

constexpr std::uint32_t MOST_PIECES = 1U << 20;

// --- PNG: the libraries report errors by jumping out of their own code, so only plain C values
// live between setjmp and the jump ---

struct PngContext {
    std::jmp_buf jump;
};

void png_fail(png_structp png, png_const_charp) {
    std::longjmp(static_cast<PngContext*>(png_get_error_ptr(png))->jump, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {
}

bool png_is_whole(std::FILE* file) {
    PngContext context;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, png_fail, png_ignore_warning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Set after setjmp and read after the jump, so it must not live in a register.
    png_bytep volatile row = nullptr;
    if (info == nullptr || setjmp(context.jump) != 0) {
        png_free(png, row);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Checksums are not what makes a picture whole to the encoder, which does not check them.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_init_io(png, file);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const png_size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes == 0 || row_bytes > LARGEST_PIECE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return row_bytes != 0;
    }
    row = static_cast<png_bytep>(png_malloc(png, row_bytes));
    png_bytep const rows = row;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rows, nullptr);
        }
    }
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// --- JPEG ---

struct JpegCheck {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool damaged_data;
};

void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegCheck*>(info->err)->jump, 1);
}

// Warnings about the picture data itself mean rows are missing or wrong. Others leave the picture
// whole: extra bytes before a marker, unknown markers, and the end of the file met while reading
// ahead, which a file without its end marker always gives (data that is really missing is
// reported as a premature end of the data segment).
void jpeg_note(j_common_ptr info, int level) {
    auto* check = reinterpret_cast<JpegCheck*>(info->err);
    if (level >= 0) {
        return;
    }
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_ARITH_BAD_CODE:
        check->damaged_data = true;
        break;
    default:
        break;
    }
}

bool jpeg_is_whole(std::FILE* file) {
    jpeg_decompress_struct info;
    JpegCheck check;
    check.damaged_data = false;
    info.err = jpeg_std_error(&check.manager);
    check.manager.error_exit = jpeg_fail;
    check.manager.emit_message = jpeg_note;
    if (setjmp(check.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(info.output_width) *
                                    static_cast<std::uint64_t>(info.output_components);
    if (row_bytes > LARGEST_PIECE) {
        jpeg_destroy_decompress(&info);
        return !check.damaged_data;
    }
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(row_bytes), 1);
    while (info.output_scanline < info.output_height && !check.damaged_data) {
        jpeg_read_scanlines(&info, row, 1);
    }
    // The end marker is not looked for: a picture whose rows are all there is whole.
    const bool whole = !check.damaged_data;
    jpeg_destroy_decompress(&info);
    return whole;
}

// --- TIFF: every strip or tile of the first picture, as the encoder reads only that one ---

int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

bool tiff_is_whole(platform::OpenFile file, const char* name) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, nullptr);
    TIFF* tiff = TIFFFdOpenExt(file.descriptor(), name, "rm", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        return false;
    }
    // Closing the TIFF closes the descriptor.
    file.release();
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint64_t size = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // A picture in more pieces than it could have rows is no frame anybody made.
    bool whole = size != 0 && pieces != 0 && pieces <= MOST_PIECES;
    if (whole && size <= LARGEST_PIECE) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        for (std::uint32_t piece = 0; piece < pieces && whole; ++piece) {
            const tmsize_t got =
                tiled
                    ? TIFFReadEncodedTile(tiff, piece, buffer.data(), static_cast<tmsize_t>(size))
                    : TIFFReadEncodedStrip(tiff, piece, buffer.data(), static_cast<tmsize_t>(size));
            whole = got >= 0;
        }
    }
    TIFFClose(tiff);
    return whole;
}

// --- TGA: a fixed 18-byte header, little-endian, then the pixels, raw or run-length coded ---

class ByteReader {
public:
    ByteReader(platform::OpenFile& file, std::uint64_t at)
        : m_file(file)
        , m_at(at) {}

    // Skips `count` bytes; false when the file ends first.
    bool skip(std::uint64_t count) {
        while (count > 0) {
            if (m_begin == m_end && !fill()) {
                return false;
            }
            const std::uint64_t step = std::min<std::uint64_t>(count, m_end - m_begin);
            m_begin += static_cast<std::size_t>(step);
            count -= step;
        }
        return true;
    }

    std::optional<std::uint8_t> next() {
        if (m_begin == m_end && !fill()) {
            return std::nullopt;
        }
        return m_buffer[m_begin++];
    }

private:
    bool fill() {
        Result<std::size_t> got = m_file.read_at(m_at, m_buffer);
        if (!got || *got == 0) {
            return false;
        }
        m_at += *got;
        m_begin = 0;
        m_end = *got;
        return true;
    }

    platform::OpenFile& m_file;
    std::uint64_t m_at;
    std::array<std::uint8_t, 65536> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

bool tga_is_whole(platform::OpenFile& file, std::uint64_t file_size) {
    std::array<std::uint8_t, 18> header{};
    Result<std::size_t> got = file.read_at(0, header);
    if (!got || *got < header.size()) {
        return false;
    }
    const unsigned id_length = header[0];
    const unsigned map_type = header[1];
    const unsigned type = header[2];
    const unsigned map_length = header[5] | header[6] << 8;
    const unsigned map_entry_bits = header[7];
    const std::uint64_t width = header[12] | header[13] << 8;
    const std::uint64_t height = header[14] | header[15] << 8;
    const unsigned depth = header[16];
    const bool run_length = type == 9 || type == 10 || type == 11;
    if (map_type > 1 || (!run_length && type != 1 && type != 2 && type != 3) || depth == 0 ||
        width == 0 || height == 0) {
        return false;
    }
    const std::uint64_t pixel_bytes = (depth + 7) / 8;
    std::uint64_t start = header.size() + id_length;
    if (map_type == 1) {
        start += static_cast<std::uint64_t>(map_length) * ((map_entry_bits + 7) / 8);
    }
    std::uint64_t left = width * height;
    if (!run_length) {
        return start + left * pixel_bytes <= file_size;
    }
    ByteReader reader(file, start);
    while (left > 0) {
        std::optional<std::uint8_t> packet = reader.next();
        if (!packet) {
            return false;
        }
        const std::uint64_t count = (*packet & 0x7F) + 1U;
        if (count > left ||
            !reader.skip((*packet & 0x80) != 0 ? pixel_bytes : count * pixel_bytes)) {
            return false;
        }
        left -= count;
    }
    return true;
}

} // namespace

Status read_whole_picture(const std::filesystem::path& path) {
    Result<PictureFile> picture = open_picture_file(path);
    if (!picture) {
        return fail(picture.error());
    }
    if (picture->info.kind != platform::EntryKind::Regular) {
        return fail("not a regular file");
    }

    bool whole = false;
    switch (picture->format) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg: {
        Result<std::FILE*> stream = picture->file.take_as_read_stream();
        if (!stream) {
            return fail(stream.error());
        }
        whole =
            picture->format == PictureFormat::Png ? png_is_whole(*stream) : jpeg_is_whole(*stream);
        std::fclose(*stream);
        break;
    }
    case PictureFormat::Tiff:
        whole = tiff_is_whole(std::move(picture->file), path.c_str());
        break;
    case PictureFormat::Tga:
        whole = tga_is_whole(picture->file, picture->info.size);
        break;
    }
    if (!whole) {
        return fail(CUT_SHORT);
    }
    return Done{};
}

} // namespace rs::discovery
