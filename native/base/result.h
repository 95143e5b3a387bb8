/*
 * Carries either a value or a one-sentence failure in a single variant, so failures travel as
 * return values. Both constructors are implicit, so a function yielding Result<T> can return a T
 * or fail(...) directly. Callers test operator bool first, since every accessor goes through
 * std::get and throws std::bad_variant_access on the wrong side.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace rs {

// A failure is one sentence the person reads; it travels as a value.
struct Message {
    std::string text;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(Message error)
        : m_value(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_value.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    // Moves the value out of an rvalue Result, so std::move(result).value() hands it over without
    // a copy.
    T&& value() && { return std::get<0>(std::move(m_value)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(m_value).text; }

private:
    std::variant<T, Message> m_value;
};

struct Done {};

// Result<void> counterpart: success carries nothing.
using Status = Result<Done>;

inline Message fail(std::string text) {
    return Message{std::move(text)};
}

} // namespace rs
