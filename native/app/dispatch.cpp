#include "app/dispatch.h"

#include <nlohmann/json.hpp>

namespace rs {

std::optional<CommandOutcome> dispatch_command(AppHandle&, RenderState&, std::string_view,
                                               const nlohmann::json&)
{
    return std::nullopt;
}

void on_close_requested(AppHandle& app, RenderState&) { app.request_exit(0); }

} // namespace rs
