#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/result.h"
#include "platform/new_file.h"

namespace rs::render {

// The file a render's final run writes, beside the output. The render makes it itself, new, at
// its start (so an output that cannot be written is reported before any preparation), hands it to
// the encoder by its descriptor, and at the end either moves it onto the output or removes it.
// The render never writes into an entry that stood there before or through a link.
class PartialFile {
public:
    // Removes whatever stands at `path` (an earlier render's leftover, a link) and creates the
    // file; where a folder stands, it takes the next name of `partial_path_for` instead. A failure
    // is the sentence "Can't write the video into the folder "{}": {}" with the output's folder and
    // the system's reason.
    static Result<PartialFile> create(const std::filesystem::path& path,
                                      const std::filesystem::path& output);

    const std::filesystem::path& path() const { return m_file.path(); }
    int fd() const { return m_file.fd(); }
    // A name by which this process opens the file again, whatever became of its path.
    std::string reopen_path() const { return m_file.reopen_path(); }

    // Moves the file onto the output (replacing a file of that name). It must still be the file
    // the render made; a failure ("Couldn't save the file: {}") removes it.
    Status save_as(const std::filesystem::path& output);

    // Removes the file when its name still names it.
    void discard();

private:
    explicit PartialFile(platform::NewFile file)
        : m_file(std::move(file)) {}

    platform::NewFile m_file;
};

} // namespace rs::render
