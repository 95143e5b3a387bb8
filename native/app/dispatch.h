#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/app_handle.h"
#include "base/result.h"
#include "records/records.h"
#include "render/render_state.h"

namespace rs::app {

// The outcome of a known command: its answer as compact JSON text, or the rejection's message
// text (shown to the person unchanged).
struct CommandOutcome {
    bool ok = false;
    std::string value;
};

// Runs one command call to its end on the calling thread. Returns nothing for a name that is not
// one of the application's commands; the shell then rejects the call with
// "Command {} not found".
std::optional<CommandOutcome> dispatch_command(AppHandle& app, render::RenderState& state,
                                               std::string_view name, const nlohmann::json& args);

// The longest the close request waits for a running render to clean up after its encoder.
inline constexpr std::chrono::milliseconds CLOSE_WAIT{2000};

// The window's close request: stops a running render (its encoder ends at once), waits up to
// CLOSE_WAIT for the render to remove its partial file and temporary folder, removes the
// thumbnail folder and asks the application to exit with code 0.
void on_close_requested(AppHandle& app, render::RenderState& state);

// One command call as a command's body sees it. The argument readers take one key out of the
// call's arguments; a failure carries the whole rejection text
// ("invalid args `cell` for command `thumbnail`: missing field `dir`").
class CommandCall {
public:
    CommandCall(AppHandle& app, render::RenderState& state, std::string_view name,
                const nlohmann::json& args)
        : m_app(app)
        , m_state(state)
        , m_name(name)
        , m_args(args) {}

    AppHandle& app() const { return m_app; }
    render::RenderState& state() const { return m_state; }
    std::string_view name() const { return m_name; }

    Result<std::string> text(std::string_view key) const;
    Result<std::vector<std::string>> text_list(std::string_view key) const;
    Result<records::SequenceInfo> sequence_info(std::string_view key) const;
    Result<records::RenderOptions> render_options(std::string_view key) const;

private:
    // The argument's value, or the rejection text when the key is absent.
    Result<const nlohmann::json*> find(std::string_view key) const;
    Message invalid(std::string_view key, const std::string& detail) const;

    AppHandle& m_app;
    render::RenderState& m_state;
    std::string_view m_name;
    const nlohmann::json& m_args;
};

// The forms of a command's outcome.
CommandOutcome answer_json(std::string json_text);
CommandOutcome answer_text(std::string_view text); // the text as a JSON string
CommandOutcome answer_null();
CommandOutcome reject(std::string message);

} // namespace rs::app
