#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/temp_folder.h"

namespace rs::test {

// The messages of the sequence search, as the person reads them.
inline constexpr const char* NOT_A_FRAME = "That file isn't a numbered PNG, JPEG, TIFF or TGA "
                                           "image. Drop a frame like shot_0001.png, or the whole "
                                           "folder.";
inline constexpr const char* NO_SEQUENCE = "No image sequence found there. Looking for PNG, JPEG, "
                                           "TIFF or TGA files with frame numbers.";
inline constexpr const char* ONLY_ONE = "Only one image with that name pattern was found, so "
                                        "there's nothing to make a video from.";

// Writes a small file with the given bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Writes a real PNG (8-bit grey) of the given size.
void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

// Writes a real JPEG, baseline or progressive.
void write_jpeg(const std::filesystem::path& path, int width, int height, bool progressive);

// Writes an uncompressed true-colour TGA of the given size.
void write_tga(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height);

} // namespace rs::test
