#pragma once

#include <string>
#include <string_view>

#include "base/app_handle.h"

namespace rs {

// A text as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// Emits one render event. A page that cannot be told must not stop the render, so a failure to
// emit is ignored.
void emit_event(AppHandle& app, std::string_view event, std::string payload_json);

} // namespace rs
