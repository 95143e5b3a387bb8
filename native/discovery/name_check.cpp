#include "discovery/name_check.h"

#include "platform/utf8_text.h"

namespace rs::discovery {

namespace {

bool is_c1_control(std::string_view text, std::size_t at) {
    // U+0080 to U+009F are written as C2 80 to C2 9F.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// A name as the person can read it: invalid bytes become U+FFFD, and control characters their
// visible symbols (U+2400 to U+241F, U+2421), so a line break shows as "␊" instead of breaking
// the message.
std::string shown_name(std::string_view name) {
    const std::string text = platform::lossy_utf8(name);
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20) {
            shown += "\xE2\x90";
            shown += static_cast<char>(0x80 + byte);
        } else if (byte == 0x7F) {
            shown += "\xE2\x90\xA1";
        } else if (is_c1_control(text, i)) {
            shown += "\xEF\xBF\xBD";
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

} // namespace

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || is_c1_control(text, i)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> unusable_path_message(std::string_view path) {
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view name = path.substr(begin, end - begin);
        if (has_control_character(name)) {
            return shown_name(name) + ": names with line breaks or other control characters "
                                      "can't be used. Rename it and drop it again.";
        }
        // A NUL never gets here: it is a control character, refused above.
        if (!platform::is_utf8(name)) {
            return shown_name(name) + ": the name isn't valid UTF-8 text, so it can't be used. "
                                      "Rename it and drop it again.";
        }
        begin = end + 1;
    }
    return std::nullopt;
}

} // namespace rs::discovery
