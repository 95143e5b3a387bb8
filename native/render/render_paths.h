#pragma once

#include <cstddef>
#include <filesystem>

namespace rs::render {

// The file the encoder writes: the output's file name followed by ".partial", beside it. When that
// name would be longer than the folder's file system takes (`name_max` bytes), the output's name
// is cut, at a character boundary, so that ".partial" fits. A `number` from 2 on gives the names
// taken when a folder stands at that place: ".2.partial", ".3.partial" and so on.
std::filesystem::path partial_path_for(const std::filesystem::path& output,
                                       std::size_t name_max = 255, unsigned number = 1);

// "rlsmith-{pid}-render" in the system temporary folder; one per process.
std::filesystem::path render_temp_folder();

} // namespace rs::render
