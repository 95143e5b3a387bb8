#include "discovery/encoder.h"

#include <sys/stat.h>

#include "discovery/path_parts.h"
#include "platform/system.h"

namespace rs {

Result<std::filesystem::path> find_encoder()
{
    Result<std::filesystem::path> executable = platform::executable_path();
    if (!executable) {
        return fail(executable.error());
    }
    std::optional<std::string_view> folder = parent_part(executable->native());
    if (!folder || folder->empty()) {
        return fail("Can't locate app folder");
    }
    std::filesystem::path encoder = std::filesystem::path(std::string(*folder)) / ENCODER_FILE_NAME;
    // Any entry of that name passes; whether it runs shows when it is started.
    struct stat info {};
    if (::stat(encoder.c_str(), &info) != 0) {
        return fail("The bundled video encoder is missing (" + platform::path_text(encoder) + ").");
    }
    return encoder;
}

} // namespace rs
