#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/render_state.h"
#include "base/app_handle.h"

namespace rs {

// The outcome of a known command: its answer as compact JSON text, or the rejection's message
// text (shown to the person unchanged).
struct CommandOutcome {
    bool ok = false;
    std::string value;
};

// Runs one command call to its end on the calling thread. Returns nothing for a name that is not
// one of the application's commands; the shell then rejects the call with
// "Command {} not found".
std::optional<CommandOutcome> dispatch_command(AppHandle& app, RenderState& state,
                                               std::string_view name, const nlohmann::json& args);

// The window's close request: ends a running encoder, removes the thumbnail folder and asks the
// application to exit with code 0.
void on_close_requested(AppHandle& app, RenderState& state);

} // namespace rs
