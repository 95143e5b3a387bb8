#pragma once

#include <string>
#include <vector>

namespace rs::discovery {

// The kinds of file the encoder reads for the application.
enum class InputKind {
    Clip,        // MP4/MOV family, Matroska/WebM, AVI
    Picture,     // PNG, JPEG, TIFF, TGA
    PictureList, // a concat list the render wrote, naming pictures
    Sound,       // WAV, MP3, M4A/AAC, AIFF, FLAC, Ogg (Vorbis, Opus)
};

// The options that stand right before one input's "-i": read through the file protocol only,
// and only with the container formats of its kind. Both are options of the next input alone, so
// every input carries its own. Playlists and manifests (HLS, DASH) and other formats that read
// further files by what they contain are thereby refused. Pictures are also read without the
// encoder's own turning by their orientation tags ("-noautorotate"): it would turn every frame
// of a sequence as the first one says, so only the app decides how a picture is turned.
std::vector<std::string> input_limits(InputKind kind);

// The container formats of a kind alone, as "-format_whitelist" takes them.
std::string format_whitelist(InputKind kind);

// The encoder's own words when an input was refused for its format.
inline constexpr const char* REFUSED_FORMAT_MARK = "not on whitelist";

} // namespace rs::discovery
