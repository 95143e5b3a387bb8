#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.h"
#include "render/render_state.h"

namespace rs::app {

// The page is loaded afresh when its process ends, also while a render runs on; the new page has
// not seen that render start. Every event passes through to the window on its way, and the
// running render's latest stage and progress are kept until its final event, so that a page that
// has just loaded can be told at once where the render stands.
class RenderEcho final : public AppHandle {
public:
    RenderEcho(AppHandle& window, const render::RenderState& state)
        : m_window(window)
        , m_state(state) {}

    void emit(std::string_view event, std::string payload_json) override;
    void request_exit(int code) override;

    // Tells a page that has just loaded about the render in progress: its latest "render-stage"
    // (or "Starting…" before it has reported one), then its latest "render-progress" when the
    // final run has reported any. Nothing when no render runs.
    void replay();

private:
    AppHandle& m_window;
    const render::RenderState& m_state;
    // Held while an event passes, so that a replay is never delivered after the final event of
    // the render it tells of.
    std::mutex m_mutex;
    std::optional<std::string> m_stage;
    std::optional<std::string> m_progress;
};

} // namespace rs::app
