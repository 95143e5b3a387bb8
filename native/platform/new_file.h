#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace rs::platform {

// A file this process made itself: created new (never an entry that stood there before, never
// through a link) and kept open, so that it can be told apart from whatever may later take its
// name, and reached again through its descriptor rather than its name.
class NewFile {
public:
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Creates the file, readable and writable, with the usual permissions of a new file. A
    // failure carries the system's text: "File exists (os error 17)".
    static Result<NewFile> create(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return m_path; }
    int fd() const { return m_fd; }

    // Whether the path still names this very file, as a regular file and not through a link.
    bool still_at_its_path() const;

    // A name by which this process opens the same file again, whatever became of its path.
    std::string reopen_path() const;

    // Removes the file's name when it still names this file; anything else there is left alone.
    void remove();

    void close();

private:
    NewFile() = default;

    std::filesystem::path m_path;
    int m_fd = -1;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};

// Writes `text` as the whole content of a new file at `path` (see NewFile::create). A failure
// carries the system's text.
Status write_new_file(const std::filesystem::path& path, std::string_view text);

} // namespace rs::platform
