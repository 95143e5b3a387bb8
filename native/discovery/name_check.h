#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rs::discovery {

// True when the text holds a control character (U+0000 to U+001F, U+007F to U+009F as UTF-8).
// Such characters (line breaks above all) could change the structure of the lists written for
// the encoder, or cut an argument short.
bool has_control_character(std::string_view text);

// Why a path cannot be used for a shot, naming its first unusable component: a name that is not
// UTF-8 text (records are JSON text, so the real bytes could never come back to be opened), or a
// name with a control character. Nothing when every name in the path is fine.
std::optional<std::string> unusable_path_message(std::string_view path);

} // namespace rs::discovery
