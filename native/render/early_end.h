#pragma once

#include <string>
#include <utility>

namespace rs::render {

// How a step before the final run ends the render early: cancelled, or with the person's message.
struct EarlyEnd {
    bool cancelled = false;
    std::string message;
};

inline EarlyEnd error_end(std::string message) {
    return EarlyEnd{false, std::move(message)};
}

inline EarlyEnd cancelled_end() {
    return EarlyEnd{true, {}};
}

} // namespace rs::render
