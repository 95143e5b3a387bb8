#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rs::test {

// The encoder launcher and the command driver of the build under test.
std::filesystem::path build_tool(const char* name);

// Runs a program to its end and gives back its error output; throws with that output when the
// program fails.
std::string run_tool(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs the build's encoder with "-hide_banner -loglevel error -y" before `args`.
void encode(const std::vector<std::string>& args);

// Runs ImageMagick's convert.
void magick(const std::vector<std::string>& args);

// One reply of the command driver: {"cmd": NAME, "ok": VALUE} or {"cmd": NAME, "err": TEXT}.
using Reply = nlohmann::json;

// Runs the command driver at `driver` with the given calls, one process for all of them, and
// gives back its reply lines.
std::vector<Reply> drive(const std::filesystem::path& driver,
                         const std::vector<nlohmann::json>& calls);

// One call through the build's command driver.
Reply call_command(const std::string& name, const nlohmann::json& args);

} // namespace rs::test
