#pragma once

#include <string>
#include <string_view>

namespace rs {

// What the native side needs of the application shell once it runs: sending events to the
// page and asking the application to end. The window and the command driver both implement it,
// so a render emits the same sequence whichever one carries it.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends a named event whose payload is compact JSON text. Safe to call from any thread;
    // events arrive at the page in the order of the calls.
    virtual void emit(std::string_view event, std::string payload_json) = 0;

    // Ends the event loop; the process then exits with this code.
    virtual void request_exit(int code) = 0;
};

} // namespace rs
