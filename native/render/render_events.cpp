/*
 * Emits render events to the page, swallowing anything the app handle throws.
 */
#include "render/render_events.h"

#include <utility>

namespace rs::render {

void emit_event(AppHandle& app, std::string_view event, std::string payload_json) {
    try {
        app.emit(event, std::move(payload_json));
    } catch (...) {
    }
}

} // namespace rs::render
