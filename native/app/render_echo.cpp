#include "app/render_echo.h"

#include <utility>

#include "records/records.h"
#include "render/render_events.h"

namespace rs::app {

void RenderEcho::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_mutex);
    if (event == "render-stage") {
        m_stage = payload_json;
        // Progress belongs to the final run, which follows the last stage.
        m_progress.reset();
    } else if (event == "render-progress") {
        m_progress = payload_json;
    } else if (render::is_final_event(event)) {
        m_stage.reset();
        m_progress.reset();
    }
    m_window.emit(event, std::move(payload_json));
}

void RenderEcho::request_exit(int code) {
    m_window.request_exit(code);
}

void RenderEcho::replay() {
    std::lock_guard lock(m_mutex);
    // A render clears `running` before it emits its final event, which waits for this lock: a
    // render found running here has not yet sent its end, which then follows the replay.
    if (!m_state.running.load()) {
        return;
    }
    m_window.emit("render-stage", m_stage.value_or(records::json_string("Starting\u2026")));
    if (m_progress) {
        m_window.emit("render-progress", *m_progress);
    }
}

} // namespace rs::app
