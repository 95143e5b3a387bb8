/*
 * Looks at paths with stat, which follows links, and removes entries with unlink, which does not.
 */
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/entry.h"
#include "platform/process.h"

namespace rs::platform {

EntryKind entry_kind(const std::filesystem::path& path) {
    struct stat info {};
    // Every stat failure counts as Missing, permission errors included.
    if (::stat(path.c_str(), &info) != 0) {
        return EntryKind::Missing;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::Folder;
    }
    // Devices, pipes and sockets are Other.
    return S_ISREG(info.st_mode) ? EntryKind::Regular : EntryKind::Other;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_nlink)};
}

Status remove_entry(const std::filesystem::path& path) {
    // ENOENT counts as success, so removing twice is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail(os_error_text(errno));
    }
    return Done{};
}

} // namespace rs::platform
