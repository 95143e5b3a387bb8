#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/process.h"

namespace rs::render {

// The one piece of native state that outlives a command: the encoder process a render is running,
// a pending cancel request and whether a render is in progress. The slot is only touched under
// `child_mutex`; the flags only through atomic operations.
struct RenderState {
    std::mutex child_mutex;
    std::optional<platform::ChildProcess> child;
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
};

} // namespace rs::render
