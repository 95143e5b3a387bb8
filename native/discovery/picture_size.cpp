#include "discovery/picture_size.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "discovery/exif_orientation.h"
#include "discovery/picture_file.h"
#include "discovery/picture_limits.h"
#include "platform/open_file.h"
#include "platform/process.h"

namespace rs::discovery {

namespace {

// What reading one header may cost, whatever the file holds: a picture's size and orientation
// lie in its first bytes, so a file that needs more is not a picture to the app. Skipped spans
// (segments a JPEG reader passes over by seeking) are counted apart, as they read nothing.
constexpr std::size_t JPEG_READ_LIMIT = std::size_t{1} << 20;
constexpr std::size_t JPEG_SKIP_LIMIT = 4096;
constexpr std::size_t TIFF_READ_LIMIT = std::size_t{2} << 20;
constexpr std::size_t TIFF_VALUE_LIMIT = std::size_t{512} << 10;

constexpr const char* TOO_LARGE = "its header is too large for a picture";
constexpr const char* TIFF_STORED_THIS_WAY = "the app can't use TIFF pictures stored this way";

// The libraries report errors by jumping out of their own code, so the code between setjmp and
// the jump holds only plain C values; texts are copied into this buffer.
struct ErrorText {
    char text[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200] = {};

    void set(const char* message) { std::snprintf(text, sizeof text, "%s", message); }
};

// --- PNG: the signature and the header chunk, which must come first ---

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

constexpr std::size_t PNG_HEAD_LENGTH = 8 + 8 + 13 + 4;
// Chunks a paletted PNG may have before its picture data for its transparency to be known.
constexpr std::size_t PNG_CHUNK_LIMIT = 256;

// The library's reader that takes bytes as they come processes the header chunk as soon as it
// has it whole and keeps what follows for later, so it is handed exactly those bytes.
bool read_png(std::span<const unsigned char> head, PictureSize& size, int& colour_type,
              ErrorText& error) {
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

// --- JPEG: the markers up to the start of the picture data, read through a bounded source ---

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    ErrorText error;
};

// A source that reads the file by position, passes over segments by seeking, and gives up once
// it has read or skipped more than a header can hold.
struct JpegSource {
    jpeg_source_mgr manager;
    platform::OpenFile* file = nullptr;
    std::uint64_t position = 0;
    std::size_t bytes_read = 0;
    std::size_t skips = 0;
    bool over_limit = false;
    // The file ended: every read from now on gives the end marker, without asking the file.
    bool ended = false;
    // The last orientation the EXIF blocks gave, as the encoder's decoder takes it.
    Orientation orientation = UPRIGHT;
    // Small, since after each passed-over segment a read fetches little more than a marker.
    std::array<JOCTET, 1024> buffer{};
    // One EXIF block: a segment holds at most 65,533 bytes.
    std::array<unsigned char, 65536> exif{};
};

JpegSource& source_of(j_decompress_ptr info) {
    return *reinterpret_cast<JpegSource*>(info->src);
}

[[noreturn]] void give_up(j_decompress_ptr info) {
    source_of(info).over_limit = true;
    // Any message code will do: the error handler reports the limit instead.
    info->err->msg_code = 0;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    std::abort();
}

void jpeg_source_init(j_decompress_ptr) {
}

boolean jpeg_source_fill(j_decompress_ptr info) {
    JpegSource& source = source_of(info);
    if (source.bytes_read >= JPEG_READ_LIMIT) {
        give_up(info);
    }
    std::size_t length = 0;
    if (!source.ended) {
        Result<std::size_t> got = source.file->read_at(source.position, source.buffer);
        length = got ? *got : 0;
        source.ended = length == 0;
    }
    if (source.ended) {
        // The library's own answer to a file that ends early: an end marker, which ends the
        // header with "JPEG datastream contains no image".
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        length = 2;
    } else {
        source.position += length;
        source.bytes_read += length;
    }
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = length;
    return TRUE;
}

void jpeg_source_skip(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    JpegSource& source = source_of(info);
    auto wanted = static_cast<std::size_t>(count);
    if (wanted <= source.manager.bytes_in_buffer) {
        source.manager.next_input_byte += wanted;
        source.manager.bytes_in_buffer -= wanted;
        return;
    }
    if (++source.skips > JPEG_SKIP_LIMIT) {
        give_up(info);
    }
    source.position += wanted - source.manager.bytes_in_buffer;
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = 0;
}

void jpeg_source_term(j_decompress_ptr) {
}

// Reads `count` bytes straight from the file into `into`, past the library's buffer, which is
// empty: a long segment costs one read rather than one per buffer. Answers how many there were.
std::size_t read_straight(j_decompress_ptr info, unsigned char* into, std::size_t count) {
    JpegSource& source = source_of(info);
    if (count > JPEG_READ_LIMIT - std::min(source.bytes_read, JPEG_READ_LIMIT)) {
        give_up(info);
    }
    std::size_t done = 0;
    while (done < count) {
        Result<std::size_t> got = source.file->read_at(
            source.position, std::span<std::uint8_t>(into + done, count - done));
        if (!got || *got == 0) {
            break;
        }
        done += *got;
        source.position += *got;
        source.bytes_read += *got;
    }
    return done;
}

// Copies `count` bytes of the segment being read into `into`, or as many as the file still holds:
// a segment that claims more than the file has ends with the file, and the end marker that
// follows is left for the library, which then reports the file cut short. Answers how many.
std::size_t read_bytes(j_decompress_ptr info, unsigned char* into, std::size_t count) {
    JpegSource& source = source_of(info);
    jpeg_source_mgr& manager = source.manager;
    std::size_t done = 0;
    while (done < count) {
        if (manager.bytes_in_buffer == 0) {
            if (!source.ended && count - done >= source.buffer.size()) {
                const std::size_t got = read_straight(info, into + done, count - done);
                done += got;
                if (done == count) {
                    break;
                }
            }
            (*manager.fill_input_buffer)(info);
            if (source.ended) {
                break;
            }
        }
        const std::size_t part = std::min(count - done, manager.bytes_in_buffer);
        std::memcpy(into + done, manager.next_input_byte, part);
        manager.next_input_byte += part;
        manager.bytes_in_buffer -= part;
        done += part;
    }
    return done;
}

// An APP1 segment. The encoder's decoder reads every one that starts with "Exif", whole, and the
// last orientation entry it meets in any of them counts (see exif_orientation); any other
// segment is passed over.
boolean jpeg_read_app1(j_decompress_ptr info) {
    JpegSource& source = source_of(info);
    unsigned char length_bytes[2];
    if (read_bytes(info, length_bytes, 2) < 2) {
        return TRUE;
    }
    const std::size_t length = static_cast<std::size_t>(length_bytes[0]) << 8 | length_bytes[1];
    const std::size_t remaining = length >= 2 ? length - 2 : 0;
    // The mark's four letters, then two bytes the decoder passes over whatever they hold.
    constexpr std::size_t EXIF_HEAD = 6;
    unsigned char head[EXIF_HEAD];
    if (remaining < EXIF_HEAD) {
        jpeg_source_skip(info, static_cast<long>(remaining));
        return TRUE;
    }
    if (read_bytes(info, head, EXIF_HEAD) < EXIF_HEAD) {
        return TRUE;
    }
    const std::size_t block = remaining - EXIF_HEAD;
    if (std::memcmp(head, "Exif", 4) != 0) {
        jpeg_source_skip(info, static_cast<long>(block));
        return TRUE;
    }
    if (read_bytes(info, source.exif.data(), block) < block) {
        return TRUE;
    }
    bool too_large = false;
    {
        // Gone before the library's error handler jumps out of this function.
        Result<std::optional<Orientation>> found =
            exif_orientation(std::span<const unsigned char>(source.exif.data(), block));
        if (!found) {
            too_large = true;
        } else if (found->has_value()) {
            source.orientation = **found;
        }
    }
    if (too_large) {
        give_up(info);
    }
    return TRUE;
}

void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->src != nullptr && source_of(decompress).over_limit) {
        error->error.set(TOO_LARGE);
    } else {
        (*info->err->format_message)(info, error->error.text);
    }
    std::longjmp(error->jump, 1);
}

void jpeg_silent(j_common_ptr) {
}

// A JPEG of three components holds RGB or YCbCr, as its JFIF and Adobe markers and the names of
// its components tell viewers. The encoder's decoder tells the two apart by rules of its own and
// decodes some pictures' colours as the other kind (an RGB picture comes out green). It agrees
// with viewers on an RGB picture only when its components are named R, G and B and sampled
// alike, so any other picture that either may take for RGB is refused.
bool jpeg_colours_shown_right(const jpeg_decompress_struct& info) {
    if (info.num_components != 3) {
        return true;
    }
    const jpeg_component_info* components = info.comp_info;
    const bool named_rgb = components[0].component_id == 'R' && components[1].component_id == 'G' &&
                           components[2].component_id == 'B';
    const bool marked_rgb = info.saw_Adobe_marker && info.Adobe_transform == 0;
    if (!named_rgb && !marked_rgb) {
        return true;
    }
    bool sampled_alike = true;
    for (int i = 1; i < 3; ++i) {
        sampled_alike = sampled_alike &&
                        components[i].h_samp_factor == components[0].h_samp_factor &&
                        components[i].v_samp_factor == components[0].v_samp_factor;
    }
    return info.jpeg_color_space == JCS_RGB && named_rgb && sampled_alike;
}

bool read_jpeg(platform::OpenFile& file, PictureHeader& header, ErrorText& error) {
    auto source = std::make_unique<JpegSource>();
    source->file = &file;
    source->manager.init_source = jpeg_source_init;
    source->manager.fill_input_buffer = jpeg_source_fill;
    source->manager.skip_input_data = jpeg_source_skip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = jpeg_source_term;

    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpeg_fail;
    jerr.manager.output_message = jpeg_silent;
    info.src = nullptr;
    if (setjmp(jerr.jump) != 0) {
        info.src = nullptr;
        jpeg_destroy_decompress(&info);
        error = jerr.error;
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source->manager;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, jpeg_read_app1);
    jpeg_read_header(&info, TRUE);
    header.stored = {info.image_width, info.image_height};
    header.orientation = source->orientation;
    if (!jpeg_colours_shown_right(info)) {
        header.refusal = "the app can't use JPEG pictures stored this way";
    }
    header.layout = static_cast<std::uint64_t>(info.jpeg_color_space) << 40 |
                    static_cast<std::uint64_t>(info.progressive_mode != 0) << 39 |
                    static_cast<std::uint64_t>(info.data_precision) << 32;
    for (int i = 0; i < info.num_components && i < 4; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        header.layout |=
            static_cast<std::uint64_t>(component.h_samp_factor << 4 | component.v_samp_factor)
            << (8 * i);
    }
    info.src = nullptr;
    jpeg_destroy_decompress(&info);
    return true;
}

// --- TIFF: the first directory, through reads the reader counts ---

int tiff_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
    auto* error = static_cast<ErrorText*>(user_data);
    if (error->text[0] == '\0') {
        std::vsnprintf(error->text, sizeof error->text, format, args);
    }
    return 1;
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffFile {
    platform::OpenFile* file = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::size_t bytes_read = 0;
    bool over_limit = false;
};

tmsize_t tiff_read(thandle_t handle, void* into, tmsize_t count) {
    auto& tiff = *static_cast<TiffFile*>(handle);
    if (count < 0) {
        return -1;
    }
    auto wanted = static_cast<std::size_t>(count);
    if (wanted > TIFF_READ_LIMIT - tiff.bytes_read) {
        tiff.over_limit = true;
        return -1;
    }
    std::size_t done = 0;
    while (done < wanted) {
        Result<std::size_t> got = tiff.file->read_at(
            tiff.position + done,
            std::span<std::uint8_t>(static_cast<std::uint8_t*>(into) + done, wanted - done));
        if (!got) {
            return -1;
        }
        if (*got == 0) {
            break;
        }
        done += *got;
    }
    tiff.position += done;
    tiff.bytes_read += done;
    return static_cast<tmsize_t>(done);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto& tiff = *static_cast<TiffFile*>(handle);
    switch (whence) {
    case SEEK_SET:
        tiff.position = offset;
        break;
    case SEEK_CUR:
        tiff.position += offset;
        break;
    case SEEK_END:
        tiff.position = tiff.size + offset;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    return tiff.position;
}

int tiff_close(thandle_t) {
    return 0;
}

toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffFile*>(handle)->size;
}

int tiff_map(thandle_t, void**, toff_t*) {
    return 0;
}

void tiff_unmap(thandle_t, void*, toff_t) {
}

// How the pixels of a TIFF picture are laid out, as far as the encoder cares.
struct TiffLayout {
    std::uint16_t photometric = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t ink_set = INKSET_CMYK;
    bool tiled = false;
    bool rows_per_strip_given = true;
};

bool one_of(std::uint16_t value, std::initializer_list<std::uint16_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The layouts the encoder shows right, found by decoding every kind of TIFF file with it: any
// other it shows wrongly (tiles as one repeated corner, JPEG compression as black, 16-bit CMYK
// inverted and transparent) or not at all.
std::optional<std::string> unusable_tiff(const TiffLayout& tiff) {
    if (tiff.tiled) {
        return "the app can't use tiled TIFF pictures";
    }
    if (tiff.compression == COMPRESSION_OJPEG || tiff.compression == COMPRESSION_JPEG) {
        return "the app can't use JPEG-compressed TIFF pictures";
    }
    if (tiff.sample_format == SAMPLEFORMAT_IEEEFP) {
        return "the app can't use floating-point TIFF pictures";
    }
    const bool known_compression =
        one_of(tiff.compression, {COMPRESSION_NONE, COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3,
                                  COMPRESSION_CCITTFAX4, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                  COMPRESSION_DEFLATE, COMPRESSION_PACKBITS, COMPRESSION_LZMA});
    if (!known_compression || tiff.sample_format != SAMPLEFORMAT_UINT) {
        return TIFF_STORED_THIS_WAY;
    }
    const bool contig = tiff.planar == PLANARCONFIG_CONTIG;
    bool shown = false;
    switch (tiff.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        // Twelve-bit samples come out scrambled from deflate compression alone.
        shown = contig &&
                ((tiff.samples == 1 && one_of(tiff.bits, {1, 2, 4, 8, 16})) ||
                 (tiff.samples == 1 && tiff.bits == 12 &&
                  !one_of(tiff.compression, {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE})) ||
                 (tiff.samples == 2 && one_of(tiff.bits, {8, 16})));
        break;
    case PHOTOMETRIC_RGB:
        shown = (tiff.samples == 3 || tiff.samples == 4) && one_of(tiff.bits, {8, 16});
        break;
    case PHOTOMETRIC_PALETTE:
        shown = contig && tiff.samples == 1 && one_of(tiff.bits, {1, 2, 4, 8});
        break;
    case PHOTOMETRIC_SEPARATED:
        shown = contig && tiff.ink_set == INKSET_CMYK && (tiff.samples == 4 || tiff.samples == 5) &&
                tiff.bits == 8;
        break;
    case PHOTOMETRIC_YCBCR:
        shown = contig && tiff.samples == 3 && tiff.bits == 8;
        break;
    default:
        break;
    }
    // Without its rows per strip a picture is one strip. The encoder takes it so only when it has
    // one strip for each sample of a pixel; otherwise it fails on the picture ("rps 0 invalid"),
    // or cuts it by the strips of the frame before it in a sequence.
    if (!tiff.rows_per_strip_given && contig && tiff.samples > 1) {
        shown = false;
    }
    if (!shown) {
        return TIFF_STORED_THIS_WAY;
    }
    return std::nullopt;
}

bool read_tiff(platform::OpenFile& file, std::uint64_t size, const char* name,
               PictureHeader& header, ErrorText& error) {
    TiffFile reader{&file, size};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, nullptr);
    // A value larger than this (a layered editor's private data, say) is passed over unread.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(TIFF_VALUE_LIMIT));
    // "O": the strip and tile tables, which may be as long as the file, are not read at all. "c":
    // a picture of one strip stays one, so that a missing rows-per-strip value stays missing.
    TIFF* tiff = TIFFClientOpenExt(name, "rOc", &reader, tiff_read, tiff_write, tiff_seek,
                                   tiff_close, tiff_size, tiff_map, tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    // Past the bound the library may still open the file with values left out, or fail with a
    // text about whichever value it could not read: either way, the header was too large.
    if (reader.over_limit) {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
        error.set(TOO_LARGE);
        return false;
    }
    if (tiff == nullptr) {
        if (error.text[0] == '\0') {
            error.set("not a readable TIFF file");
        }
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool found = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                 TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1;
    TiffLayout layout;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sample_format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.ink_set);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    layout.tiled = TIFFIsTiled(tiff) != 0;
    std::uint32_t rows_per_strip = 0;
    layout.rows_per_strip_given = TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip) == 1;
    TIFFClose(tiff);
    if (!found || width == 0 || height == 0) {
        error.set("TIFF file without a picture size");
        return false;
    }
    header.refusal = unusable_tiff(layout).value_or("");
    header.layout = std::uint64_t{layout.photometric} << 48 | std::uint64_t{layout.samples} << 32 |
                    std::uint64_t{layout.bits} << 16 | std::uint64_t{layout.planar} << 8 |
                    layout.ink_set;
    header.stored = {width, height};
    header.orientation =
        orientation >= 1 && orientation <= 8 ? static_cast<Orientation>(orientation) : UPRIGHT;
    return true;
}

// --- TGA: a fixed 18-byte header, little-endian ---

Result<PictureHeader> read_tga(const unsigned char* header, std::size_t length) {
    if (length < 18) {
        return fail("not a TGA file");
    }
    unsigned color_map_type = header[1];
    unsigned image_type = header[2];
    unsigned depth = header[16];
    bool known_type = image_type == 1 || image_type == 2 || image_type == 3 || image_type == 9 ||
                      image_type == 10 || image_type == 11;
    bool known_depth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    PictureSize size{static_cast<std::uint32_t>(header[12] | header[13] << 8),
                     static_cast<std::uint32_t>(header[14] | header[15] << 8)};
    if (color_map_type > 1 || !known_type || !known_depth || size.width == 0 || size.height == 0) {
        return fail("not a TGA file");
    }
    PictureHeader picture{size, UPRIGHT, {}};
    // The encoder reads colour-map indices of one byte only; wider ones come out as noise.
    bool mapped = image_type == 1 || image_type == 9;
    if (mapped && depth != 8) {
        picture.refusal = "the app can't use TGA pictures stored this way";
    }
    // A map of four bytes an entry carries an alpha channel.
    const unsigned map_entry_bits = header[7];
    picture.palette_alpha = mapped && color_map_type == 1 && map_entry_bits == 32;
    return picture;
}

Result<PictureHeader> read_header(const std::filesystem::path& path) {
    Result<PictureFile> picture = open_picture_file(path);
    if (!picture) {
        return fail(picture.error());
    }
    if (picture->info.kind == platform::EntryKind::Folder) {
        return fail(platform::os_error_text(EISDIR));
    }
    if (picture->info.kind != platform::EntryKind::Regular) {
        return fail("not a regular file");
    }
    platform::OpenFile& file = picture->file;

    std::array<unsigned char, PNG_HEAD_LENGTH> head{};
    Result<std::size_t> got = file.read_at(0, head);
    if (!got) {
        return fail(got.error());
    }
    std::size_t length = *got;
    // The bytes read, for comparing with the formats' signatures.
    const std::string_view start(reinterpret_cast<const char*>(head.data()), length);

    ErrorText error;
    PictureHeader header;
    switch (picture->format) {
    case PictureFormat::Png: {
        if (length < 8 || png_sig_cmp(head.data(), 0, 8) != 0) {
            return fail("not a PNG file");
        }
        int colour_type = 0;
        if (!read_png(std::span<const unsigned char>(head.data(), length), header.stored,
                      colour_type, error)) {
            return fail(error.text);
        }
        header.palette_alpha =
            colour_type == PNG_COLOR_TYPE_PALETTE && png_palette_may_be_transparent(file);
        return header;
    }
    case PictureFormat::Jpeg:
        if (!start.starts_with("\xFF\xD8\xFF")) {
            return fail("not a JPEG file");
        }
        if (!read_jpeg(file, header, error)) {
            return fail(error.text);
        }
        return header;
    case PictureFormat::Tiff: {
        using namespace std::string_view_literals;
        if (start.starts_with("II+\0"sv) || start.starts_with("MM\0+"sv)) {
            // The encoder does not read the large form's header at all; its size is not needed.
            header.refusal = "the app can't use BigTIFF pictures";
            return header;
        }
        if (!start.starts_with("II*\0"sv) && !start.starts_with("MM\0*"sv)) {
            return fail("not a TIFF file");
        }
        if (!read_tiff(file, picture->info.size, path.c_str(), header, error)) {
            return fail(error.text);
        }
        return header;
    }
    case PictureFormat::Tga:
        return read_tga(head.data(), length);
    }
    return fail("not a PNG, JPEG, TIFF or TGA file name");
}

} // namespace

Result<PictureHeader> read_picture_header(const std::filesystem::path& path) {
    Result<PictureHeader> header = read_header(path);
    if (header && header->refusal.empty() && too_many_pixels(header->stored)) {
        header->refusal = TOO_MANY_PIXELS;
    }
    return header;
}

Result<PictureSize> picture_size(const std::filesystem::path& path) {
    Result<PictureHeader> header = read_picture_header(path);
    if (!header) {
        return fail(header.error());
    }
    if (!header->refusal.empty()) {
        return fail(header->refusal);
    }
    return header->shown();
}

} // namespace rs::discovery
