#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "platform/thread.h"

namespace {

using rs::platform::Thread;

// Touches most of a large stack frame, which a thread with the default stack could not hold
// when the size asked for is larger than the default.
std::size_t use_stack(std::size_t bytes) {
    constexpr std::size_t CHUNK = 64 * 1024;
    volatile char frame[CHUNK];
    std::memset(const_cast<char*>(frame), 1, CHUNK);
    return bytes <= CHUNK ? frame[0] : frame[CHUNK - 1] + use_stack(bytes - CHUNK);
}

TEST(Thread, RunsTheWorkOnAStackOfTheSizeAsked) {
    constexpr std::size_t STACK = 32 * 1024 * 1024;
    std::atomic<std::size_t> used = 0;
    auto thread = Thread::start(STACK, [&used] { used = use_stack(24 * 1024 * 1024); });
    ASSERT_TRUE(thread.has_value()) << thread.error();
    thread->join();
    EXPECT_GT(used.load(), 0u);
}

TEST(Thread, JoinsWhenItGoesAndAfterAMove) {
    std::atomic<int> runs = 0;
    {
        auto thread = Thread::start(1024 * 1024, [&runs] { ++runs; });
        ASSERT_TRUE(thread.has_value()) << thread.error();
        Thread moved = std::move(*thread);
        thread->join(); // a moved-from thread has nothing to join
    }
    EXPECT_EQ(runs.load(), 1);
}

TEST(Thread, AStackTooSmallFailsWithTheSystemsText) {
    bool ran = false;
    auto thread = Thread::start(1, [&ran] { ran = true; });
    ASSERT_FALSE(thread.has_value());
    EXPECT_EQ(thread.error(), "Invalid argument (os error 22)");
    EXPECT_FALSE(ran);
}

} // namespace
