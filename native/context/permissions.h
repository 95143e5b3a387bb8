#pragma once

#include <span>
#include <string_view>

namespace rs::context {

// One shell operation the page may call, with the addresses it is limited to (an empty scope
// means no limit). Patterns use "*" for any run of characters.
struct Permission {
    std::string_view operation;
    std::span<const std::string_view> scope;
};

// The permission set of the window labelled "main": the only shell operations that exist for
// the application's own page. The six commands are not governed by it.
std::span<const Permission> permission_set();

// The entry for an operation, or null when the page may not call it.
const Permission* find_permission(std::string_view operation);

// Whether a text matches a pattern in which "*" stands for any run of characters.
bool matches_pattern(std::string_view pattern, std::string_view text);

// Whether the permission allows this value: no scope, or any pattern matches.
bool scope_allows(const Permission& permission, std::string_view value);

} // namespace rs::context
