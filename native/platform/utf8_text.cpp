#include "platform/utf8_text.h"

#include <glib.h>

namespace rs::platform {

namespace {

// GLib's UTF-8 functions end at NUL even within a given length, so texts are handed to them in
// the runs of bytes between NULs. Calls `visit` with each run in order, empty ones included,
// until it answers false; false when it did.
template <typename Visit>
bool each_run_between_nuls(std::string_view bytes, Visit visit) {
    for (;;) {
        const std::size_t nul = bytes.find('\0');
        if (!visit(bytes.substr(0, nul))) {
            return false;
        }
        if (nul == std::string_view::npos) {
            return true;
        }
        bytes.remove_prefix(nul + 1);
    }
}

} // namespace

bool is_utf8(std::string_view bytes) {
    return each_run_between_nuls(bytes, [](std::string_view run) {
        return run.empty() || g_utf8_validate_len(run.data(), run.size(), nullptr);
    });
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    bool first = true;
    each_run_between_nuls(bytes, [&text, &first](std::string_view run) {
        if (!first) {
            text.push_back('\0');
        }
        first = false;
        if (!run.empty()) {
            gchar* valid = g_utf8_make_valid(run.data(), static_cast<gssize>(run.size()));
            text += valid;
            g_free(valid);
        }
        return true;
    });
    return text;
}

} // namespace rs::platform
