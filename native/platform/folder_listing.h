#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace rs::platform {

// What the listing itself tells of an entry; some file systems cannot say (Unknown), and then
// only a look at the entry does.
enum class ListedType { Regular, Folder, Link, Other, Unknown };

struct ListedEntry {
    std::string_view name; // the name's bytes, valid until the next entry is read
    ListedType type = ListedType::Unknown;
};

// The entries of a folder, read one at a time in the order the system gives them, without "."
// and "..". Closes itself.
class FolderListing {
public:
    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

    // A failure carries the system's text: "No such file or directory (os error 2)".
    static Result<FolderListing> open(const std::filesystem::path& folder);

    // The next entry; nothing at the end of the folder.
    std::optional<ListedEntry> next();

    // The folder's own size in bytes as the system reports it, which bounds the number of its
    // entries on common file systems; 0 when the system cannot say.
    std::uint64_t size_hint() const;

private:
    explicit FolderListing(void* handle)
        : m_handle(handle) {}

    void* m_handle = nullptr;
};

} // namespace rs::platform
