#pragma once

#include <string>
#include <string_view>

namespace rs::platform {

// Text crosses the native side as UTF-8 bytes. NUL is a character like any other here; a caller
// that must not see it refuses it before asking.

// Whether all of `bytes` is valid UTF-8.
bool is_utf8(std::string_view bytes);

// Any bytes as UTF-8 text with invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

} // namespace rs::platform
