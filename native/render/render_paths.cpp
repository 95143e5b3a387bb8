#include "render/render_paths.h"

#include <string>
#include <string_view>

#include "platform/private_folder.h"

namespace fs = std::filesystem;

namespace rs::render {

namespace {

constexpr std::string_view PARTIAL_SUFFIX = ".partial";

// The first `size` bytes of a name, fewer when that would end inside a UTF-8 sequence.
std::string cut_name(const std::string& name, std::size_t size) {
    if (size >= name.size()) {
        return name;
    }
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) {
        --size;
    }
    return name.substr(0, size);
}

} // namespace

fs::path partial_path_for(const fs::path& output, std::size_t name_max, unsigned number) {
    const std::string suffix =
        number <= 1 ? std::string(PARTIAL_SUFFIX) : "." + std::to_string(number) + ".partial";
    // A trailing separator names the same entry as the path without it.
    fs::path trimmed = output;
    while (trimmed.has_relative_path() && !trimmed.has_filename()) {
        trimmed = trimmed.parent_path();
    }
    const fs::path name = trimmed.filename();
    if (!trimmed.has_relative_path() || name.empty() || name == "." || name == "..") {
        return output / suffix;
    }
    std::string partial_name = name.native();
    if (partial_name.size() + suffix.size() > name_max) {
        const std::size_t room = name_max > suffix.size() ? name_max - suffix.size() : 0;
        partial_name = cut_name(partial_name, room);
    }
    fs::path partial = trimmed;
    partial.replace_filename(partial_name + suffix);
    return partial;
}

fs::path render_temp_folder() {
    return platform::process_temp_folder("render");
}

} // namespace rs::render
