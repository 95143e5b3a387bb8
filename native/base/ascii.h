#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rs {

// Letter case in file name extensions and similar fixed words is ASCII only: other bytes, such as
// those of UTF-8 text, are kept as they are.

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters lowered, other bytes kept.
inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = ascii_lower(c);
    }
    return lowered;
}

// Numbers in names and in the encoder's output are written in ASCII digits only.
inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// True when the texts differ at most in the letter case of ASCII letters.
inline bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace rs
