#include "discovery/encoder.h"

#include "platform/entry.h"
#include "platform/system.h"

namespace rs::discovery {

Result<std::filesystem::path> find_encoder() {
    Result<std::filesystem::path> encoder = platform::beside_executable(ENCODER_FILE_NAME);
    if (!encoder) {
        return fail(encoder.error());
    }
    // Any entry of that name passes; whether it runs shows when it is started.
    if (platform::entry_kind(*encoder) == platform::EntryKind::Missing) {
        return fail("The bundled video encoder is missing (" + platform::path_text(*encoder) +
                    ").");
    }
    return encoder;
}

} // namespace rs::discovery
