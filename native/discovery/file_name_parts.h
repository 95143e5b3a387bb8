#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rs::discovery {

// File names are taken apart by the same rules everywhere; paths by platform/path_parts.h.

// A file name without its last extension (a leading '.' starts no extension).
std::string_view name_stem(std::string_view name);

// The text after the last '.', or nothing when there is none or the only '.' comes first.
std::optional<std::string_view> name_extension(std::string_view name);

} // namespace rs::discovery
