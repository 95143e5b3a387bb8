/*
 * Builds the options that go before one input's "-i", limiting the encoder to the file protocol
 * and to one kind's container formats. input_limits and format_whitelist both take their list from
 * formats_of, so the two always agree.
 */
#include "discovery/input_limits.h"

namespace rs::discovery {

namespace {

// Demuxer names; a demuxer with several names ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm") is
// allowed when any of its names is listed.
constexpr const char* CLIP_FORMATS = "mov,mp4,matroska,webm,avi";
constexpr const char* PICTURE_FORMATS = "image2,png_pipe,jpeg_pipe,tiff_pipe";
// The picture formats with concat added, for the list file the render writes.
constexpr const char* PICTURE_LIST_FORMATS = "concat,image2,png_pipe,jpeg_pipe,tiff_pipe";
constexpr const char* SOUND_FORMATS = "wav,mp3,mov,mp4,aac,aiff,flac,ogg";

const char* formats_of(InputKind kind) {
    switch (kind) {
    case InputKind::Clip:
        return CLIP_FORMATS;
    case InputKind::Picture:
        return PICTURE_FORMATS;
    case InputKind::PictureList:
        return PICTURE_LIST_FORMATS;
    case InputKind::Sound:
        return SOUND_FORMATS;
    }
    // Reached only for a value outside the named enumerators, which falls back to the
    // single-picture formats.
    return PICTURE_FORMATS;
}

} // namespace

std::vector<std::string> input_limits(InputKind kind) {
    std::vector<std::string> options{"-protocol_whitelist", "file", "-format_whitelist",
                                     formats_of(kind)};
    if (kind == InputKind::Picture || kind == InputKind::PictureList) {
        options.emplace_back("-noautorotate");
    }
    return options;
}

std::string format_whitelist(InputKind kind) {
    return formats_of(kind);
}

} // namespace rs::discovery
