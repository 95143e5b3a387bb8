#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"

namespace rs::platform {

// What stands at a path, links followed. An entry whose metadata cannot be read (nothing there,
// a link that leads nowhere, a folder that may not be searched) counts as missing.
enum class EntryKind { Regular, Folder, Other, Missing };

EntryKind entry_kind(const std::filesystem::path& path);

// What makes a file the same file whichever path leads to it (links followed), and how many names
// it has in the file system.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t names = 0;

    bool same_file(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// Nothing when no entry can be looked at there.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Removes the entry itself: a link goes, never what it points at. Nothing there counts as done.
// A failure carries the system's text.
Status remove_entry(const std::filesystem::path& path);

} // namespace rs::platform
