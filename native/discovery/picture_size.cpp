#include "discovery/picture_size.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "discovery/picture_type.h"
#include "platform/open_file.h"
#include "platform/process.h"

namespace rs::discovery {

namespace {

std::optional<PictureFormat> format_of(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::size_t dot = text.rfind('.');
    std::size_t slash = text.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::optional<PictureType> type = picture_type(std::string_view(text).substr(dot + 1));
    if (!type) {
        return std::nullopt;
    }
    return type->format;
}

// The libraries report errors by jumping out of their own code, so the code between setjmp and
// the jump holds only plain C values; texts are copied into this buffer.
struct ErrorText {
    char text[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200] = {};
};

// --- PNG ---

struct PngContext {
    std::jmp_buf jump;
    ErrorText error;
};

void png_fail(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    // libpng's own word for a file that ends early says little to a person.
    if (std::strcmp(message, "Read Error") == 0) {
        message = "the file is cut short";
    }
    std::snprintf(context->error.text, sizeof context->error.text, "%s", message);
    std::longjmp(context->jump, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {
}

bool read_png(std::FILE* file, PictureSize& size, ErrorText& error) {
    PngContext context;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, png_fail, png_ignore_warning);
    if (png == nullptr) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(context.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = context.error;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    size.width = png_get_image_width(png, info);
    size.height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// --- JPEG ---

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    ErrorText error;
};

void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->error.text);
    std::longjmp(error->jump, 1);
}

void jpeg_silent(j_common_ptr) {
}

bool read_jpeg(std::FILE* file, PictureSize& size, ErrorText& error) {
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpeg_fail;
    jerr.manager.output_message = jpeg_silent;
    if (setjmp(jerr.jump) != 0) {
        jpeg_destroy_decompress(&info);
        error = jerr.error;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    size.width = info.image_width;
    size.height = info.image_height;
    jpeg_destroy_decompress(&info);
    return true;
}

// --- TIFF ---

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

// Takes over `file`.
bool read_tiff(platform::OpenFile file, const char* name, PictureSize& size, ErrorText& error) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, nullptr);
    TIFF* tiff = TIFFFdOpenExt(file.descriptor(), name, "rm", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        if (error.text[0] == '\0') {
            std::snprintf(error.text, sizeof error.text, "not a readable TIFF file");
        }
        return false;
    }
    // Closing the TIFF closes the descriptor.
    file.release();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool found = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                 TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1;
    TIFFClose(tiff);
    if (!found) {
        std::snprintf(error.text, sizeof error.text, "TIFF file without a picture size");
        return false;
    }
    size = {width, height};
    return true;
}

// --- TGA: a fixed 18-byte header, little-endian ---

Result<PictureSize> read_tga(const unsigned char* header, std::size_t length) {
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
    return size;
}

bool starts_with(const unsigned char* bytes, std::size_t length, std::string_view magic) {
    return length >= magic.size() && std::memcmp(bytes, magic.data(), magic.size()) == 0;
}

} // namespace

Result<PictureSize> picture_size(const std::filesystem::path& path) {
    std::optional<PictureFormat> format = format_of(path);
    if (!format) {
        return fail("not a PNG, JPEG, TIFF or TGA file name");
    }
    // Non-blocking, so that a named pipe with a picture's name cannot hold the caller up.
    Result<platform::OpenFile> file =
        platform::OpenFile::open(path, platform::Access::Read, platform::Opening::NeverWaits);
    if (!file) {
        return fail(file.error());
    }
    Result<platform::OpenFileInfo> info = file->info();
    if (!info) {
        return fail(info.error());
    }
    if (info->kind == platform::EntryKind::Folder) {
        return fail(platform::os_error_text(EISDIR));
    }
    if (info->kind != platform::EntryKind::Regular) {
        return fail("not a regular file");
    }
    file->allow_waiting();

    unsigned char header[18] = {};
    Result<std::size_t> got = file->read_at(0, header);
    if (!got) {
        return fail(got.error());
    }
    std::size_t length = *got;

    ErrorText error;
    PictureSize size;
    switch (*format) {
    case PictureFormat::Png: {
        if (length < 8 || png_sig_cmp(header, 0, 8) != 0) {
            return fail("not a PNG file");
        }
        Result<std::FILE*> stream = file->take_as_read_stream();
        if (!stream) {
            return fail(stream.error());
        }
        bool ok = read_png(*stream, size, error);
        std::fclose(*stream);
        if (!ok) {
            return fail(error.text);
        }
        return size;
    }
    case PictureFormat::Jpeg: {
        if (!starts_with(header, length, "\xFF\xD8\xFF")) {
            return fail("not a JPEG file");
        }
        Result<std::FILE*> stream = file->take_as_read_stream();
        if (!stream) {
            return fail(stream.error());
        }
        bool ok = read_jpeg(*stream, size, error);
        std::fclose(*stream);
        if (!ok) {
            return fail(error.text);
        }
        return size;
    }
    case PictureFormat::Tiff: {
        using namespace std::string_view_literals;
        if (!starts_with(header, length, "II*\0"sv) && !starts_with(header, length, "MM\0*"sv) &&
            !starts_with(header, length, "II+\0"sv) && !starts_with(header, length, "MM\0+"sv)) {
            return fail("not a TIFF file");
        }
        if (!read_tiff(std::move(*file), path.c_str(), size, error)) {
            return fail(error.text);
        }
        return size;
    }
    case PictureFormat::Tga:
        return read_tga(header, length);
    }
    return fail("not a PNG, JPEG, TIFF or TGA file name");
}

} // namespace rs::discovery
