#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "base/result.h"

namespace rs::platform {

// A thread with a stack of a chosen size, for work that needs more stack than a thread gets by
// default. It must be joined before it goes; a thread that was never joined is joined then.
class Thread {
public:
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Starts `work` on a new thread with `stack_size` bytes of stack. A failure carries the
    // system's text: "Resource temporarily unavailable (os error 11)".
    static Result<Thread> start(std::size_t stack_size, std::function<void()> work);

    // Waits for the work to end.
    void join();

private:
    struct State;

    explicit Thread(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace rs::platform
