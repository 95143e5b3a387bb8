/*
 * Starts POSIX threads with a chosen stack size and joins them: the work is moved into a heap
 * State that the new thread reads through a pointer, the handle owns that State, and joinable
 * records whether a join is still due, so join, move assignment and destruction together join each
 * thread at most once.
 */
#include <utility>

#include <pthread.h>

#include "platform/process.h"
#include "platform/thread.h"

namespace rs::platform {

struct Thread::State {
    std::function<void()> work;
    pthread_t thread{};
    bool joinable = false;
};

namespace {

// Entry point handed to pthread_create; data points at the State's work.
void* run_work(void* data) {
    static_cast<std::function<void()>*>(data)->operator()();
    return nullptr;
}

} // namespace

Thread::Thread(std::unique_ptr<State> state)
    : m_state(std::move(state)) {
}

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        join();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Thread::~Thread() {
    join();
}

Result<Thread> Thread::start(std::size_t stack_size, std::function<void()> work) {
    // The work lives on the heap, so the thread's pointer to it stays valid while this handle
    // moves.
    auto state = std::make_unique<State>();
    state->work = std::move(work);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A size below the system's minimum makes this fail, and then no thread is started.
    int result = pthread_attr_setstacksize(&attributes, stack_size);
    if (result == 0) {
        result = pthread_create(&state->thread, &attributes, run_work, &state->work);
    }
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        return fail(os_error_text(result));
    }
    state->joinable = true;
    return Thread(std::move(state));
}

void Thread::join() {
    if (m_state && m_state->joinable) {
        pthread_join(m_state->thread, nullptr);
        m_state->joinable = false;
    }
}

} // namespace rs::platform
