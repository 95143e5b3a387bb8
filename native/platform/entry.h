#pragma once

#include <filesystem>

#include "base/result.h"

namespace rs::platform {

// What stands at a path, links followed. An entry whose metadata cannot be read (nothing there,
// a link that leads nowhere, a folder that may not be searched) counts as missing.
enum class EntryKind { Regular, Folder, Other, Missing };

EntryKind entry_kind(const std::filesystem::path& path);

// Removes the entry itself: a link goes, never what it points at. Nothing there counts as done.
// A failure carries the system's text.
Status remove_entry(const std::filesystem::path& path);

} // namespace rs::platform
