/*
 * Wraps a POSIX directory stream: the header's opaque handle is a DIR*, opened by open, read by
 * next through readdir, and closed by the destructor or by move assignment. A moved-from listing
 * holds null and closes nothing.
 */
#include <cerrno>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/folder_listing.h"
#include "platform/process.h"

namespace rs::platform {

namespace {

DIR* as_dir(void* handle) {
    return static_cast<DIR*>(handle);
}

// DT_UNKNOWN comes from file systems that do not fill d_type; pipes, devices and sockets become
// Other.
ListedType listed_type(unsigned char type) {
    switch (type) {
    case DT_REG:
        return ListedType::Regular;
    case DT_DIR:
        return ListedType::Folder;
    case DT_LNK:
        return ListedType::Link;
    case DT_UNKNOWN:
        return ListedType::Unknown;
    default:
        return ListedType::Other;
    }
}

} // namespace

FolderListing::FolderListing(FolderListing&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {
}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        if (m_handle != nullptr) {
            ::closedir(as_dir(m_handle));
        }
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

FolderListing::~FolderListing() {
    if (m_handle != nullptr) {
        ::closedir(as_dir(m_handle));
    }
}

Result<FolderListing> FolderListing::open(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return fail(os_error_text(errno));
    }
    return FolderListing(dir);
}

std::optional<ListedEntry> FolderListing::next() {
    // readdir returns null both at the end and on an error, and either ends the listing. The name
    // points into readdir's own buffer, hence valid only until the next read.
    while (const dirent* entry = ::readdir(as_dir(m_handle))) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        return ListedEntry{name, listed_type(entry->d_type)};
    }
    return std::nullopt;
}

std::uint64_t FolderListing::size_hint() const {
    struct stat info {};
    // Sizes that fstat gives as zero or negative are reported as 0.
    if (::fstat(::dirfd(as_dir(m_handle)), &info) != 0 || info.st_size <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace rs::platform
