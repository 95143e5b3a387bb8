#pragma once

#include <string>
#include <string_view>

#include "base/app_handle.h"

namespace rs::render {

// True for the events that end a render: exactly one of them ends each render.
inline bool is_final_event(std::string_view name) {
    return name == "render-done" || name == "render-error" || name == "render-cancelled";
}

// Emits one render event. A page that cannot be told must not stop the render, so a failure to
// emit is ignored.
void emit_event(AppHandle& app, std::string_view event, std::string payload_json);

} // namespace rs::render
