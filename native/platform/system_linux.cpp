/*
 * Answers, for Linux, questions about where the program runs: its executable's location through
 * the /proc/self/exe link, the temporary folder, file name limits and file kinds, with each
 * failure turned into the system's text by os_error_text. beside_executable builds on
 * executable_path, so both fail the same way when that link can't be read.
 */
#include <cstdlib>
#include <optional>
#include <system_error>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_parts.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/utf8_text.h"

namespace rs::platform {

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return fail(os_error_text(error.value()));
    }
    return path;
}

Result<std::filesystem::path> beside_executable(std::string_view name) {
    Result<std::filesystem::path> executable = executable_path();
    if (!executable) {
        return fail(executable.error());
    }
    std::optional<std::string_view> folder = parent_part(executable->native());
    // An empty folder part fails just as a missing one does, so the result is never a bare
    // relative name.
    if (!folder || folder->empty()) {
        return fail("Can't locate app folder");
    }
    return std::filesystem::path(std::string(*folder)) / std::string(name);
}

unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}

std::filesystem::path temp_dir() {
    const char* dir = g_get_tmp_dir();
    if (dir != nullptr && *dir != '\0') {
        return dir;
    }
    return "/tmp";
}

std::size_t name_max(const std::filesystem::path& folder) {
    // pathconf on an empty path fails, so the current folder is asked instead.
    const std::filesystem::path asked = folder.empty() ? std::filesystem::path(".") : folder;
    long limit = ::pathconf(asked.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on error and when there is no limit, and both fall back to 255.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

bool is_other_than_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string path_text(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

} // namespace rs::platform
