#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rs::test {

// The encoder launcher and the command driver of the build under test.
std::filesystem::path build_tool(const char* name);

// Runs a program to its end and gives back its error output; throws with that output when the
// program fails.
std::string run_tool(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs the build's encoder with "-hide_banner -loglevel error -y" before `args`.
void encode(const std::vector<std::string>& args);

// Runs ImageMagick's convert, found on PATH when the build was configured.
void magick(const std::vector<std::string>& args);

} // namespace rs::test
