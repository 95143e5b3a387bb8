#include "discovery/picture_check.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <tiffio.h>
#include <zlib.h>

#include "discovery/picture_file.h"
#include "discovery/picture_refusals.h"
#include "discovery/tga_head.h"
#include "platform/open_file.h"
#include "platform/process.h"

namespace rs::discovery {

namespace {

constexpr const char* CUT_SHORT = "the picture data is cut short or damaged";

// What a check found.
enum class Verdict { Whole, Damaged, TooLarge };

// A picture whose rows or strips would need more memory than this at once is left to the
// encoder: no frame a person renders has rows this large, and the check must stay cheap.
constexpr std::uint64_t LARGEST_PIECE = 256ULL * 1024 * 1024;

constexpr std::uint32_t MOST_PIECES = 1U << 20;

// Reads a file front to back through one buffer, by position.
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

    // Copies exactly `into.size()` bytes; false when the file ends first.
    bool read(std::span<std::uint8_t> into) {
        std::size_t done = 0;
        while (done < into.size()) {
            if (m_begin == m_end && !fill()) {
                return false;
            }
            const std::size_t step = std::min(into.size() - done, m_end - m_begin);
            std::memcpy(into.data() + done, m_buffer.data() + m_begin, step);
            m_begin += step;
            done += step;
        }
        return true;
    }

    // Up to `most` bytes straight from the buffer, refilled when empty; empty at the end.
    std::span<const std::uint8_t> take(std::uint64_t most) {
        if (m_begin == m_end && !fill()) {
            return {};
        }
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(most, m_end - m_begin));
        std::span<const std::uint8_t> piece(m_buffer.data() + m_begin, step);
        m_begin += step;
        return piece;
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

std::uint32_t big_endian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// --- PNG, read as the encoder reads it: chunk after chunk up to the end chunk or the end of the
// file, each one whole down to its checksum's bytes (whose value it does not look at); the header
// chunk once, before the picture data; the picture data one zlib stream that gives every row and
// no error anywhere, not even in its own checksum after the last row. ---

constexpr std::uint32_t PNG_LONGEST_CHUNK = 0x7FFFFFFF;
constexpr std::string_view PNG_SIGNATURE("\x89PNG\r\n\x1A\n", 8);

constexpr std::uint32_t chunk_type(const char (&name)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
           static_cast<std::uint8_t>(name[3]);
}

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colour = 0;
    bool interlaced = false;
};

// Bits a pixel takes; 0 for a colour type and depth that no PNG has.
unsigned png_pixel_bits(const PngHeader& header) {
    const unsigned depth = header.depth;
    const bool eight_or_sixteen = depth == 8 || depth == 16;
    switch (header.colour) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || eight_or_sixteen ? depth : 0;
    case 2: // RGB
        return eight_or_sixteen ? 3 * depth : 0;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 ? depth : 0;
    case 4: // grey and alpha
        return eight_or_sixteen ? 2 * depth : 0;
    case 6: // RGBA
        return eight_or_sixteen ? 4 * depth : 0;
    default:
        return 0;
    }
}

// The bytes the picture data inflates to: every row with its filter byte; an interlaced picture
// has the rows of its seven passes, and a pass without columns or rows has none.
std::uint64_t png_data_bytes(const PngHeader& header, unsigned bits) {
    auto rows_of = [bits](std::uint64_t columns, std::uint64_t rows) -> std::uint64_t {
        return columns == 0 ? 0 : rows * ((columns * bits + 7) / 8 + 1);
    };
    if (!header.interlaced) {
        return rows_of(header.width, header.height);
    }
    // Each pass: first column, first row, column step, row step.
    constexpr std::array<std::array<std::uint32_t, 4>, 7> PASSES{{
        {0, 0, 8, 8},
        {4, 0, 8, 8},
        {0, 4, 4, 8},
        {2, 0, 4, 4},
        {0, 2, 2, 4},
        {1, 0, 2, 2},
        {0, 1, 1, 2},
    }};
    std::uint64_t bytes = 0;
    for (const auto& [x, y, dx, dy] : PASSES) {
        const std::uint64_t columns = header.width > x ? (header.width - x + dx - 1) / dx : 0;
        const std::uint64_t rows = header.height > y ? (header.height - y + dy - 1) / dy : 0;
        bytes += rows_of(columns, rows);
    }
    return bytes;
}

// One zlib stream fed piece by piece, its output counted and thrown away.
class Inflater {
public:
    Inflater() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~Inflater() {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // False on any error of the stream; what follows its end is passed over.
    bool feed(std::span<const std::uint8_t> bytes) {
        if (!m_ready) {
            return false;
        }
        m_stream.next_in = const_cast<Bytef*>(bytes.data());
        m_stream.avail_in = static_cast<uInt>(bytes.size());
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                m_ended = true;
            } else if (status != Z_OK) {
                return false;
            }
        }
        return true;
    }

    std::uint64_t given() const { return m_stream.total_out; }

private:
    z_stream m_stream{};
    bool m_ready = false;
    bool m_ended = false;
    std::array<Bytef, 65536> m_out{};
};

// A colour profile chunk: a name of at most 79 bytes ended by a zero byte, a zero compression
// method, then a zlib stream that must inflate without error.
bool png_profile_reads(ByteReader& reader, std::uint32_t length) {
    std::uint32_t used = 0;
    bool named = false;
    while (used < length && used < 80) {
        std::optional<std::uint8_t> byte = reader.next();
        if (!byte) {
            return false;
        }
        ++used;
        if (*byte == 0) {
            named = true;
            break;
        }
    }
    if (!named || used >= length) {
        return false;
    }
    std::optional<std::uint8_t> method = reader.next();
    ++used;
    if (!method || *method != 0) {
        return false;
    }
    auto profile = std::make_unique<Inflater>();
    for (std::uint64_t left = length - used; left > 0;) {
        std::span<const std::uint8_t> piece = reader.take(left);
        if (piece.empty() || !profile->feed(piece)) {
            return false;
        }
        left -= piece.size();
    }
    return reader.skip(4);
}

Verdict png_check(platform::OpenFile& file) {
    auto reader = std::make_unique<ByteReader>(file, 0);
    std::array<std::uint8_t, 8> signature{};
    if (!reader->read(signature) ||
        std::memcmp(signature.data(), PNG_SIGNATURE.data(), signature.size()) != 0) {
        return Verdict::Damaged;
    }
    std::optional<PngHeader> header;
    std::uint64_t data_bytes = 0;
    std::unique_ptr<Inflater> data;
    for (;;) {
        std::array<std::uint8_t, 8> head{};
        std::optional<std::uint8_t> first = reader->next();
        if (!first) {
            // The file may end after any whole chunk once every row is there.
            break;
        }
        head[0] = *first;
        if (!reader->read(std::span(head).subspan(1))) {
            return Verdict::Damaged;
        }
        const std::uint32_t length = big_endian(head.data());
        const std::uint32_t type = big_endian(head.data() + 4);
        if (length > PNG_LONGEST_CHUNK) {
            return Verdict::Damaged;
        }
        if (type == chunk_type("IHDR")) {
            std::array<std::uint8_t, 13> fields{};
            if (header || data || length != fields.size() || !reader->read(fields) ||
                !reader->skip(4)) {
                return Verdict::Damaged;
            }
            header = PngHeader{big_endian(fields.data()), big_endian(fields.data() + 4), fields[8],
                               fields[9], fields[12] != 0};
            if (header->width == 0 || header->height == 0 || fields[10] != 0) {
                return Verdict::Damaged;
            }
            if (too_many_pixels({header->width, header->height})) {
                return Verdict::TooLarge;
            }
        } else if (type == chunk_type("IDAT")) {
            if (!header) {
                return Verdict::Damaged;
            }
            if (!data) {
                const unsigned bits = png_pixel_bits(*header);
                if (bits == 0) {
                    return Verdict::Damaged;
                }
                data_bytes = png_data_bytes(*header, bits);
                data = std::make_unique<Inflater>();
            }
            for (std::uint64_t left = length; left > 0;) {
                std::span<const std::uint8_t> piece = reader->take(left);
                if (piece.empty() || !data->feed(piece)) {
                    return Verdict::Damaged;
                }
                left -= piece.size();
            }
            if (!reader->skip(4)) {
                return Verdict::Damaged;
            }
        } else if (type == chunk_type("iCCP")) {
            if (!png_profile_reads(*reader, length)) {
                return Verdict::Damaged;
            }
        } else if (type == chunk_type("IEND")) {
            if (!reader->skip(std::uint64_t{length} + 4)) {
                return Verdict::Damaged;
            }
            break;
        } else if (!reader->skip(std::uint64_t{length} + 4)) {
            return Verdict::Damaged;
        }
    }
    return data && data->given() >= data_bytes ? Verdict::Whole : Verdict::Damaged;
}

// --- JPEG ---

// More scans than any encoder writes: each one may cost a pass over the whole picture.
constexpr int MOST_JPEG_SCANS = 500;

struct JpegCheck {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool damaged_data;
};

void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegCheck*>(info->err)->jump, 1);
}

void jpeg_count_scans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > MOST_JPEG_SCANS) {
        jpeg_fail(info);
    }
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

Verdict jpeg_check(std::FILE* file, std::uint64_t file_size) {
    jpeg_decompress_struct info;
    JpegCheck check;
    check.damaged_data = false;
    info.err = jpeg_std_error(&check.manager);
    check.manager.error_exit = jpeg_fail;
    check.manager.emit_message = jpeg_note;
    if (setjmp(check.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return Verdict::Damaged;
    }
    jpeg_create_decompress(&info);
    check.progress.progress_monitor = jpeg_count_scans;
    info.progress = &check.progress;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (too_many_pixels({info.image_width, info.image_height})) {
        jpeg_destroy_decompress(&info);
        return Verdict::TooLarge;
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        blocks += std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    // Every block of a Huffman-coded picture takes at least one bit: a file too short for the
    // blocks it claims is cut short, and a few hundred bytes can claim hundreds of millions.
    if (info.arith_code == FALSE && blocks / 8 > file_size) {
        jpeg_destroy_decompress(&info);
        return Verdict::Damaged;
    }
    // A picture in several scans is held whole, as coefficients, while it is read; one that would
    // need more than a piece's memory for them is left to the encoder, like rows that large.
    if ((info.progressive_mode != FALSE || info.comps_in_scan < info.num_components) &&
        blocks * DCTSIZE2 * sizeof(JCOEF) > LARGEST_PIECE) {
        jpeg_destroy_decompress(&info);
        return Verdict::Whole;
    }
    jpeg_start_decompress(&info);
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(info.output_width) *
                                    static_cast<std::uint64_t>(info.output_components);
    if (row_bytes > LARGEST_PIECE) {
        jpeg_destroy_decompress(&info);
        return check.damaged_data ? Verdict::Damaged : Verdict::Whole;
    }
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(row_bytes), 1);
    while (info.output_scanline < info.output_height && !check.damaged_data) {
        jpeg_read_scanlines(&info, row, 1);
    }
    // The end marker is not looked for: a picture whose rows are all there is whole.
    const bool whole = !check.damaged_data;
    jpeg_destroy_decompress(&info);
    return whole ? Verdict::Whole : Verdict::Damaged;
}

// --- TIFF: every strip or tile of the first picture, as the encoder reads only that one ---

int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// While the pieces are decoded, a warning means that their data did not fit the picture (a run
// past the end of a row, say), which the encoder refuses; while the header is read, warnings are
// about tags and mean nothing of the sort.
struct TiffWarnings {
    bool decoding = false;
    bool during_decoding = false;
};

int tiff_note_warning(TIFF*, void* user_data, const char*, const char*, va_list) {
    auto* warnings = static_cast<TiffWarnings*>(user_data);
    warnings->during_decoding = warnings->during_decoding || warnings->decoding;
    return 1;
}

// Whether every piece's data lies in the file: a piece without data, or with data past the end
// of the file, leaves part of the picture out, and the encoder refuses the picture for it.
bool tiff_pieces_in_file(TIFF* tiff, std::uint32_t pieces, std::uint64_t file_size) {
    for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, piece, &failed);
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff, piece, &failed);
        if (failed != 0 || count == 0 || offset > file_size || count > file_size - offset) {
            return false;
        }
    }
    return true;
}

Verdict tiff_check(platform::OpenFile file, std::uint64_t file_size, const char* name) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_quiet, nullptr);
    TiffWarnings warnings;
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_note_warning, &warnings);
    // The tables of a picture within the size bound fit in this; a file that claims more is not
    // read at all.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(LARGEST_PIECE));
    TIFF* tiff = TIFFFdOpenExt(file.descriptor(), name, "rm", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        return Verdict::Damaged;
    }
    // Closing the TIFF closes the descriptor.
    file.release();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (too_many_pixels({width, height})) {
        TIFFClose(tiff);
        return Verdict::TooLarge;
    }
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint64_t size = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // A picture in more pieces than it could have rows is no frame anybody made.
    bool whole = width != 0 && height != 0 && size != 0 && pieces != 0 && pieces <= MOST_PIECES &&
                 tiff_pieces_in_file(tiff, pieces, file_size);
    if (whole && size <= LARGEST_PIECE) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        warnings.decoding = true;
        for (std::uint32_t piece = 0; piece < pieces && whole; ++piece) {
            const tmsize_t got =
                tiled
                    ? TIFFReadEncodedTile(tiff, piece, buffer.data(), static_cast<tmsize_t>(size))
                    : TIFFReadEncodedStrip(tiff, piece, buffer.data(), static_cast<tmsize_t>(size));
            whole = got >= 0 && !warnings.during_decoding;
        }
    }
    TIFFClose(tiff);
    return whole ? Verdict::Whole : Verdict::Damaged;
}

// --- TGA: a fixed 18-byte header, little-endian, then the pixels, raw or run-length coded ---

Verdict tga_check(platform::OpenFile& file, std::uint64_t file_size) {
    std::array<std::uint8_t, TGA_HEAD_LENGTH> bytes{};
    Result<std::size_t> got = file.read_at(0, bytes);
    if (!got) {
        return Verdict::Damaged;
    }
    const std::optional<TgaHead> head = read_tga_head(std::span(bytes.data(), *got));
    if (!head || head->map_type > 1 || !head->known_type() || head->depth == 0 ||
        head->width == 0 || head->height == 0) {
        return Verdict::Damaged;
    }
    if (too_many_pixels({head->width, head->height})) {
        return Verdict::TooLarge;
    }
    const std::uint64_t pixel_bytes = (head->depth + 7) / 8;
    std::uint64_t start = TGA_HEAD_LENGTH + head->id_length;
    if (head->map_type == 1) {
        start += static_cast<std::uint64_t>(head->map_length) * ((head->map_entry_bits + 7) / 8);
    }
    std::uint64_t left = std::uint64_t{head->width} * head->height;
    if (!head->run_length()) {
        return start + left * pixel_bytes <= file_size ? Verdict::Whole : Verdict::Damaged;
    }
    // As the encoder reads the packets: one that starts past the end of the file, or runs on past
    // the picture's last pixel, spoils the picture; one whose own bytes the file cuts short does
    // not, when it is the last.
    auto reader = std::make_unique<ByteReader>(file, start);
    while (left > 0) {
        std::optional<std::uint8_t> packet = reader->next();
        if (!packet) {
            return Verdict::Damaged;
        }
        const std::uint64_t count = (*packet & 0x7F) + 1U;
        if (count > left) {
            return Verdict::Damaged;
        }
        (void)reader->skip((*packet & 0x80) != 0 ? pixel_bytes : count * pixel_bytes);
        left -= count;
    }
    return Verdict::Whole;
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

    Verdict verdict = Verdict::Damaged;
    switch (picture->format) {
    case PictureFormat::Png:
        verdict = png_check(picture->file);
        break;
    case PictureFormat::Jpeg: {
        Result<std::FILE*> stream = picture->file.take_as_read_stream();
        if (!stream) {
            return fail(stream.error());
        }
        verdict = jpeg_check(*stream, picture->info.size);
        std::fclose(*stream);
        break;
    }
    case PictureFormat::Tiff:
        verdict = tiff_check(std::move(picture->file), picture->info.size, path.c_str());
        break;
    case PictureFormat::Tga:
        verdict = tga_check(picture->file, picture->info.size);
        break;
    }
    switch (verdict) {
    case Verdict::Whole:
        return Done{};
    case Verdict::TooLarge:
        return fail(TOO_MANY_PIXELS);
    case Verdict::Damaged:
        break;
    }
    return fail(CUT_SHORT);
}

} // namespace rs::discovery
