/*
 * Runs the build's own tools for tests: paths under the build directory fixed at compile time, and
 * a runner that throws when a program cannot start or exits unsuccessfully, and otherwise returns
 * its error output.
 */
#include "discovery/support/media.h"

#include <stdexcept>

#include "platform/process.h"

namespace rs::test {

std::filesystem::path build_tool(const char* name) {
    return std::filesystem::path(REELSMITH_BUILD_DIR) / name;
}

std::string run_tool(const std::filesystem::path& program, const std::vector<std::string>& args) {
    Result<platform::CapturedRun> run = platform::run_captured(program, args);
    if (!run) {
        throw std::runtime_error("cannot start " + program.string() + ": " + run.error());
    }
    if (!run->status.success()) {
        throw std::runtime_error(program.string() + " failed: " + run->err);
    }
    return run->err;
}

void encode(const std::vector<std::string>& args) {
    // -y lets an encode overwrite an earlier output.
    std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    run_tool(build_tool("ffmpeg"), all);
}

void magick(const std::vector<std::string>& args) {
    run_tool(REELSMITH_CONVERT, args);
}

} // namespace rs::test
