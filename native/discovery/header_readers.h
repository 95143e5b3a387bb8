#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "base/result.h"
#include "discovery/picture_header.h"
#include "platform/open_file.h"

namespace rs::discovery {

// The readers of each picture format's header, one file each, behind read_picture_header. Each is
// handed the first bytes of the file (fewer when the file is shorter) and reads no more of it
// than its format's header needs. A reader says what the header holds and takes the refusal of
// what it read from the app's policy (picture_refusals.h); the size bound is applied above them
// all alike. A failure carries a short text meant to follow "Couldn't read f_0001.png: ".

// A PNG's signature and header chunk: the longest head a reader needs whole, so every picture
// file's first bytes are read this far.
inline constexpr std::size_t PNG_HEAD_LENGTH = 8 + 8 + 13 + 4;

using FileHead = std::span<const unsigned char>;

Result<PictureHeader> read_png_header(platform::OpenFile& file, FileHead head);
Result<PictureHeader> read_jpeg_header(platform::OpenFile& file, FileHead head);
// `file_size` is the size the library is told the file has; `name` names it in its messages.
Result<PictureHeader> read_tiff_header(platform::OpenFile& file, std::uint64_t file_size,
                                       const char* name, FileHead head);
Result<PictureHeader> read_tga_header(FileHead head);

// The picture libraries report errors by jumping out of their own code, so the code between
// setjmp and the jump holds only plain C values; texts are copied into this buffer.
struct ErrorText {
    char text[200] = {};

    void set(const char* message) { std::snprintf(text, sizeof text, "%s", message); }
};

} // namespace rs::discovery
