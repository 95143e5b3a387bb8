#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace rs::fuzz {

// The picture readers take a path and choose the format by its extension, as the encoder does:
// each input is written to a file of this process's own temporary folder, named by what its first
// bytes look like (PNG, JPEG, TIFF), and as a TGA (which has no signature) otherwise.
std::filesystem::path picture_file(const std::uint8_t* data, std::size_t size);

// The picture file's extension for the first bytes of an input.
std::string_view picture_extension(const std::uint8_t* data, std::size_t size);

} // namespace rs::fuzz
