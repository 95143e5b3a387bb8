/*
 * Records every emit and request_exit call under one mutex, so a test can check them afterwards
 * even when the calls come from other threads. events() and exit_codes() return copies taken under
 * the lock, in the order the calls arrived.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/app_handle.h"

namespace rs::test {

// An application handle that keeps what it is asked to do, for the checks.
class FakeApp final : public AppHandle {
public:
    void emit(std::string_view event, std::string payload_json) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), std::move(payload_json));
    }

    void request_exit(int code) override {
        std::lock_guard lock(m_mutex);
        m_exit_codes.push_back(code);
    }

    std::vector<std::pair<std::string, std::string>> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    std::vector<int> exit_codes() const {
        std::lock_guard lock(m_mutex);
        return m_exit_codes;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_events;
    std::vector<int> m_exit_codes;
};

} // namespace rs::test
