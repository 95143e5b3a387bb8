#pragma once

#include <filesystem>

namespace rs {

// The file the encoder writes: the output's file name followed by ".partial", beside it.
std::filesystem::path partial_path_for(const std::filesystem::path& output);

// "rlsmith-{pid}-render" in the system temporary folder; one per process.
std::filesystem::path render_temp_folder();

} // namespace rs
