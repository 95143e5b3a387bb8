#include "discovery/support/media.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "discovery/support/fixtures.h"
#include "platform/process.h"

namespace rs::test {

std::filesystem::path build_tool(const char* name)
{
    return std::filesystem::path(REELSMITH_BUILD_DIR) / name;
}

std::string run_tool(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    Result<platform::CapturedRun> run = platform::run_captured(program, args);
    if (!run) {
        throw std::runtime_error("cannot start " + program.string() + ": " + run.error());
    }
    if (!run->status.success()) {
        throw std::runtime_error(program.string() + " failed: " + run->err);
    }
    return run->err;
}

void encode(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    run_tool(build_tool("ffmpeg"), all);
}

void magick(const std::vector<std::string>& args) { run_tool("/usr/local/bin/convert", args); }

std::vector<Reply> drive(const std::filesystem::path& driver,
                         const std::vector<nlohmann::json>& calls)
{
    TempFolder folder;
    std::filesystem::path input = folder / "calls.jsonl";
    {
        std::ofstream out(input);
        for (const nlohmann::json& call : calls) {
            out << call.dump() << '\n';
        }
    }
    // The process layer gives children no standard input, so a shell feeds the file in; the
    // paths travel as the shell's own arguments, never inside its command text.
    Result<platform::CapturedRun> run = platform::run_captured(
        "/bin/sh", {"-c", "exec \"$0\" < \"$1\"", driver.string(), input.string()});
    if (!run) {
        throw std::runtime_error("cannot start the command driver: " + run.error());
    }
    std::vector<Reply> replies;
    std::istringstream lines(run->out);
    std::string line;
    while (std::getline(lines, line)) {
        nlohmann::json reply = nlohmann::json::parse(line, nullptr, false);
        if (reply.is_object() && reply.contains("cmd")) {
            replies.push_back(std::move(reply));
        }
    }
    if (replies.size() != calls.size()) {
        throw std::runtime_error("the command driver answered " + std::to_string(replies.size())
                                 + " of " + std::to_string(calls.size()) + " calls: " + run->out
                                 + run->err);
    }
    return replies;
}

Reply call_command(const std::string& name, const nlohmann::json& args)
{
    return drive(build_tool("command-driver"), {{{"cmd", name}, {"args", args}}}).front();
}

} // namespace rs::test
