/*
 * Holds the fixed table of shell operations the page may call and checks values against an
 * operation's scope. An empty scope allows any value. Otherwise a value passes when one of its
 * patterns matches, where '*' stands for any run of characters and every other character must
 * match exactly. Lookup is a linear search by operation name and gives null for unknown names.
 */
#include "context/permissions.h"

#include <array>

#include "context/build_settings.h"

namespace rs::context {

namespace {

// The opener may hand the system only the product website and mail links.
const std::array<std::string_view, 3> OPENER_SCOPE = {
    REELSMITH_WEBSITE "/*",
    REELSMITH_WEBSITE,
    "mailto:*",
};

const std::array<Permission, 9> PERMISSIONS = {{
    {"app.getVersion", {}},
    {"event.listen", {}},
    {"event.unlisten", {}},
    {"window.fileDrop", {}},
    {"dialog.open", {}},
    {"dialog.save", {}},
    {"opener.openUrl", OPENER_SCOPE},
    {"opener.revealItemInDir", {}},
    {"asset.fileUrl", {}},
}};

} // namespace

std::span<const Permission> permission_set() {
    return PERMISSIONS;
}

const Permission* find_permission(std::string_view operation) {
    for (const auto& permission : PERMISSIONS) {
        if (permission.operation == operation) {
            return &permission;
        }
    }
    return nullptr;
}

bool matches_pattern(std::string_view pattern, std::string_view text) {
    // Greedy match with one back-track point: enough for "*" anywhere in the pattern.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    // Example: "a*c" against "abbc". The star records resume=1; 'c' fails against 'b' twice, each
    // retry moving one character on, until t=3 matches.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty remainder, so "abc*" accepts "abc".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool scope_allows(const Permission& permission, std::string_view value) {
    if (permission.scope.empty()) {
        return true;
    }
    for (auto pattern : permission.scope) {
        if (matches_pattern(pattern, value)) {
            return true;
        }
    }
    return false;
}

} // namespace rs::context
