#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rs::render {

// "{:04}.png": a slideshow picture's number within its shot, from 1.
std::string picture_file_name(std::uint64_t number);

// One normalised slideshow picture: fitted inside (or, for 360° output, stretched to) W x H.
std::string picture_graph(std::uint32_t width, std::uint32_t height, bool spherical);
std::vector<std::string> picture_args(const std::string& picture, const std::string& graph,
                                      const std::filesystem::path& output_picture);

} // namespace rs::render
