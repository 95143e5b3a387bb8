/*
 * Keeps the render's one encoder process in state.child, touched only under state.child_mutex. A
 * cancel or close request that takes the lock therefore meets either a stored run or an empty
 * slot, never one halfway in or out.
 */
#include "render/encoder_slot.h"

#include <mutex>
#include <optional>
#include <utility>

namespace rs::render {

void put_in_slot(RenderState& state, platform::ChildProcess process) {
    std::optional<platform::ChildProcess> stale;
    {
        std::lock_guard lock(state.child_mutex);
        // The terminated process is still stored, so reap_slot waits for it and reads its end.
        if (state.cancel.load()) {
            (void)process.terminate();
        }
        stale = std::move(state.child);
        state.child = std::move(process);
    }
    stale.reset();
}

bool reap_slot(RenderState& state) {
    std::lock_guard lock(state.child_mutex);
    if (!state.child) {
        return false;
    }
    std::optional<platform::ChildProcess> run = std::move(state.child);
    state.child.reset();
    return run->wait().success();
}

void clear_slot(RenderState& state) {
    std::optional<platform::ChildProcess> left;
    {
        std::lock_guard lock(state.child_mutex);
        if (state.child) {
            (void)state.child->terminate();
            left = std::move(state.child);
            state.child.reset();
        }
    }
    left.reset();
}

} // namespace rs::render
