/*
 * Builds the sentences that end a render at an input it cannot use; each quotes a file name and
 * adds the reason in its own layout.
 */
#include "render/input_messages.h"

#include <filesystem>

#include "platform/path_parts.h"

namespace rs::render {

std::string unusable_picture_message(const std::string& name, const std::string& reason) {
    return "Couldn't use the picture \"" + name + "\":\n" + reason;
}

std::string unusable_frame_message(const std::string& name, const std::string& reason) {
    return "Couldn't use the frame \"" + name + "\": " + reason + ".";
}

std::string not_a_file_message(const std::string& path) {
    // Only the last part of the path is quoted, never its folder.
    return "Couldn't read \"" + platform::file_name_text(std::filesystem::path(path)) +
           "\": it's not an ordinary file.";
}

} // namespace rs::render
