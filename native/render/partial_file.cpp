#include "render/partial_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/entry.h"
#include "platform/path_parts.h"
#include "platform/process.h"
#include "platform/system.h"
#include "render/render_paths.h"

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// How many names are tried for the partial file before a folder in the way is reported.
constexpr unsigned PARTIAL_NAMES = 20;

std::string cannot_write(const fs::path& output, const std::string& reason) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(output, ignored);
    fs::path folder = (absolute.empty() ? output : absolute).parent_path();
    return "Can't write the video into the folder \"" + platform::path_text(folder) +
           "\": " + reason;
}

} // namespace

Result<PartialFile> PartialFile::create(const fs::path& path, const fs::path& output) {
    const std::size_t name_max = platform::name_max(path.parent_path());
    // A name the folder cannot hold would only fail at the very end, when the video is saved.
    if (output.filename().native().size() > name_max) {
        return fail(cannot_write(output, platform::os_error_text(ENAMETOOLONG)));
    }
    fs::path partial = path;
    for (unsigned number = 2;; ++number) {
        // Only the entry itself goes: a link is removed, never what it points at. A folder that
        // stands there is the person's own and stays; the partial file takes another name.
        Status removed = platform::remove_entry(partial);
        if (removed) {
            break;
        }
        if (number > PARTIAL_NAMES ||
            platform::entry_kind(partial) != platform::EntryKind::Folder) {
            return fail(cannot_write(output, removed.error()));
        }
        partial = partial_path_for(output, name_max, number);
    }
    Result<platform::NewFile> file = platform::NewFile::create(partial);
    if (!file) {
        return fail(cannot_write(output, file.error()));
    }
    return PartialFile(std::move(*file));
}

Status PartialFile::save_as(const fs::path& output) {
    if (!m_file.still_at_its_path()) {
        m_file.close();
        return fail("Couldn't save the file: \"" + platform::file_name_text(path()) +
                    "\" was replaced while the video was being made.");
    }
    std::error_code renamed;
    fs::rename(path(), output, renamed);
    if (renamed) {
        discard();
        return fail("Couldn't save the file: " + platform::os_error_text(renamed.value()));
    }
    m_file.close();
    return Done{};
}

void PartialFile::discard() {
    m_file.remove();
    m_file.close();
}

} // namespace rs::render
