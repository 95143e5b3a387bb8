// The TIFF reader: the first directory, through reads the reader counts, without the strip and
// tile tables.

#include <cstdarg>
#include <cstdio>
#include <span>
#include <string_view>

#include <tiffio.h>

#include "discovery/header_readers.h"
#include "discovery/picture_refusals.h"

namespace rs::discovery {

namespace {

// What reading one header may cost, whatever the file holds: a picture's size and orientation
// lie in its first directory, so a file that needs more is not a picture to the app.
constexpr std::size_t TIFF_READ_LIMIT = std::size_t{2} << 20;
constexpr std::size_t TIFF_VALUE_LIMIT = std::size_t{512} << 10;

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

} // namespace

Result<PictureHeader> read_tiff_header(platform::OpenFile& file, std::uint64_t file_size,
                                       const char* name, FileHead head) {
    using namespace std::string_view_literals;
    const std::string_view start(reinterpret_cast<const char*>(head.data()), head.size());
    PictureHeader header;
    if (start.starts_with("II+\0"sv) || start.starts_with("MM\0+"sv)) {
        // The encoder does not read the large form's header at all; its size is not needed.
        header.refusal = BIGTIFF_REFUSAL;
        return header;
    }
    if (!start.starts_with("II*\0"sv) && !start.starts_with("MM\0*"sv)) {
        return fail("not a TIFF file");
    }
    ErrorText error;
    TiffFile reader{&file, file_size};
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
        return fail(HEADER_TOO_LARGE);
    }
    if (tiff == nullptr) {
        return fail(error.text[0] == '\0' ? "not a readable TIFF file" : error.text);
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
        return fail("TIFF file without a picture size");
    }
    header.refusal = tiff_refusal(layout);
    header.layout = std::uint64_t{layout.photometric} << 48 | std::uint64_t{layout.samples} << 32 |
                    std::uint64_t{layout.bits} << 16 | std::uint64_t{layout.planar} << 8 |
                    layout.ink_set;
    header.stored = {width, height};
    header.orientation =
        orientation >= 1 && orientation <= 8 ? static_cast<Orientation>(orientation) : UPRIGHT;
    return header;
}

} // namespace rs::discovery
