#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/ascii.h"

namespace rs::discovery {

// The picture formats a frame or a slideshow picture may have.
enum class PictureFormat { Png, Jpeg, Tiff, Tga };

// Whether pictures of a format may hold transparent pixels.
enum class Transparency { Never, Possible };

// One file name extension (lower case, without its dot) that marks a picture.
struct PictureType {
    std::string_view extension;
    PictureFormat format;
    Transparency transparency;
};

// Every picture type the application takes; any other extension is not a picture to it.
inline constexpr std::array<PictureType, 6> PICTURE_TYPES{{
    {"png", PictureFormat::Png, Transparency::Possible},
    {"jpg", PictureFormat::Jpeg, Transparency::Never},
    {"jpeg", PictureFormat::Jpeg, Transparency::Never},
    {"tif", PictureFormat::Tiff, Transparency::Possible},
    {"tiff", PictureFormat::Tiff, Transparency::Possible},
    {"tga", PictureFormat::Tga, Transparency::Possible},
}};

// The picture type an extension (without its dot, in any letter case) names, or nothing. It runs
// for every entry of a folder of frames, so it compares in place and copies nothing.
inline std::optional<PictureType> picture_type(std::string_view extension) {
    for (const PictureType& type : PICTURE_TYPES) {
        if (ascii_equal_ignoring_case(extension, type.extension)) {
            return type;
        }
    }
    return std::nullopt;
}

// True for the picture extensions (any letter case) a frame or slideshow picture may have.
inline bool is_picture_extension(std::string_view extension) {
    return picture_type(extension).has_value();
}

} // namespace rs::discovery
