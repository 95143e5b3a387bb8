#include "render/render_events.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace rs {

std::string json_string(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                  nlohmann::json::error_handler_t::replace);
}

void emit_event(AppHandle& app, std::string_view event, std::string payload_json)
{
    try {
        app.emit(event, std::move(payload_json));
    } catch (...) {
    }
}

} // namespace rs
