#include "render/concat_list.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace rs {

namespace {

std::string decimal_padded(std::uint64_t number, std::uint64_t width)
{
    std::string digits = std::to_string(number);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// Any kind of entry whose metadata can be read stands for its frame.
bool entry_exists(const fs::path& path)
{
    std::error_code error;
    return fs::status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

std::string quote_concat_path(const fs::path& path)
{
    const std::string text = platform::path_text(path);
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted;
}

std::string frame_file_name(const SequenceInfo& cell, std::uint64_t number)
{
    return cell.prefix + decimal_padded(number, cell.pad) + "." + cell.ext;
}

std::string gap_list_text(const SequenceInfo& cell, double frame_duration)
{
    char duration[64];
    std::snprintf(duration, sizeof duration, "duration %.9f\n", frame_duration);
    const fs::path dir = cell.dir;
    fs::path standing = dir / frame_file_name(cell, cell.start);
    std::string file_line = "file '" + quote_concat_path(standing) + "'\n";
    std::string text;
    if (cell.end >= cell.start) {
        for (std::uint64_t frame = cell.start;; ++frame) {
            if (frame != cell.start) {
                fs::path own = dir / frame_file_name(cell, frame);
                if (entry_exists(own)) {
                    standing = std::move(own);
                    file_line = "file '" + quote_concat_path(standing) + "'\n";
                }
            }
            text += file_line;
            text += duration;
            if (frame == cell.end) {
                break;
            }
        }
    }
    text += file_line;
    return text;
}

} // namespace rs
