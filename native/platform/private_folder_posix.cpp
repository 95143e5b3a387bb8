#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace rs::platform {

namespace {

constexpr mode_t PRIVATE_MODE = 0700;

// Sets the mode without following a link put in the folder's place.
int close_to_others(const fs::path& path) {
    return ::fchmodat(AT_FDCWD, path.c_str(), PRIVATE_MODE, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

} // namespace

Status private_folder(const fs::path& path, Contents contents) {
    if (path.has_parent_path()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) {
            return fail(os_error_text(error.value()));
        }
    }
    // Every pass removes one thing in the way; something that keeps coming back ends the call.
    for (int pass = 0; pass < 4; ++pass) {
        if (::mkdir(path.c_str(), PRIVATE_MODE) == 0) {
            // The creation mask may have taken the owner's own rights away.
            if (int error = close_to_others(path); error != 0) {
                return fail(os_error_text(error));
            }
            return Done{};
        }
        if (errno != EEXIST) {
            return fail(os_error_text(errno));
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return fail(os_error_text(errno));
        }
        if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
            const bool open_to_others = (info.st_mode & 077) != 0;
            if (!open_to_others && contents == Contents::Keep) {
                return Done{};
            }
            // Others may have put entries into a folder that was open to them: it is closed
            // first, so nothing new arrives, and made afresh.
            if (open_to_others) {
                if (int error = close_to_others(path); error != 0) {
                    return fail(os_error_text(error));
                }
            }
            std::error_code error;
            fs::remove_all(path, error);
            if (error) {
                return fail(os_error_text(error.value()));
            }
            continue;
        }
        // Not ours: a link, a file or another user's folder. A folder of someone else is only
        // removed when it is empty; its contents are not ours to delete.
        const int removed = S_ISDIR(info.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
        if (removed != 0 && errno != ENOENT) {
            return fail("\"" + path_text(path) +
                        "\" isn't this user's own folder and can't be "
                        "removed: " +
                        os_error_text(errno));
        }
    }
    return fail(os_error_text(EEXIST));
}

fs::path process_temp_folder(std::string_view purpose) {
    return temp_dir() / ("rlsmith-" + std::to_string(process_id()) + "-" + std::string(purpose));
}

} // namespace rs::platform
