#include "render/short_video.h"

#include <filesystem>

#include "discovery/frame_name.h"
#include "discovery/picture_size.h"
#include "platform/path_parts.h"
#include "render/encoder_output.h"
#include "render/sequence_frames.h"

using rs::discovery::MAX_FRAME_PAD;
using rs::discovery::picture_size;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// The forms in which the encoder names a file it could not open: the gap list's reader quotes
// it, the numbered-picture reader ends its line with it.
std::optional<std::string> path_after(std::string_view text, std::string_view lead, char end) {
    const std::size_t at = text.find(lead);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = at + lead.size();
    std::size_t stop = text.find(end, begin);
    if (stop == std::string_view::npos) {
        stop = text.size();
    }
    if (stop == begin) {
        return std::nullopt;
    }
    return std::string(text.substr(begin, stop - begin));
}

} // namespace

std::optional<std::string> named_unreadable_file(std::string_view error_text) {
    // The quote that closes the name ends its line; a name may hold quotes of its own.
    std::optional<std::string> quoted = path_after(error_text, "Impossible to open '", '\n');
    if (quoted && quoted->back() == '\'') {
        quoted->pop_back();
    }
    if (quoted && quoted->empty()) {
        quoted.reset();
    }
    std::optional<std::string> plain = path_after(error_text, "Could not open file : ", '\n');
    // The one the encoder met first.
    if (quoted && plain) {
        const bool quoted_first =
            error_text.find("Impossible to open '") < error_text.find("Could not open file : ");
        return platform::file_name_text(fs::path(quoted_first ? *quoted : *plain));
    }
    if (quoted || plain) {
        return platform::file_name_text(fs::path(quoted ? *quoted : *plain));
    }
    return std::nullopt;
}

std::optional<std::string> first_unreadable_frame(const RenderOptions& options,
                                                  const StopCheck& stop) {
    for (const SequenceInfo& cell : options.cells) {
        if (!is_sequence(cell) || cell.pad > MAX_FRAME_PAD || cell.end < cell.start) {
            continue;
        }
        const SequenceFrames frames(cell);
        // Read through its numbers, the shot ends at the first frame the reader cannot read: a
        // missing one, or one that is no picture. Read through a gap list, missing frames are
        // held by the frame before them and only the frames that exist count.
        const bool by_numbers = cell.missing == 0;
        std::uint64_t next = cell.start;
        std::optional<std::string> unreadable;
        const bool walked = frames.walk(stop, [&](std::uint64_t number, const fs::path& frame) {
            if (by_numbers && number != next) {
                unreadable = platform::file_name_text(frames.path(next));
            } else if (!picture_size(frame)) {
                unreadable = platform::file_name_text(frame);
            }
            next = number + 1;
            return unreadable.has_value();
        });
        if (!walked) {
            return std::nullopt;
        }
        if (unreadable) {
            return unreadable;
        }
        if (by_numbers && next <= cell.end) {
            return platform::file_name_text(frames.path(next));
        }
    }
    return std::nullopt;
}

std::string short_video_message(std::uint64_t written, std::uint64_t total,
                                const std::optional<std::string>& picture,
                                std::string_view error_text) {
    std::string message =
        "The video has " + std::to_string(written) + " of " + std::to_string(total) + " frames: ";
    if (picture) {
        return message + "the picture \"" + *picture + "\" could not be read.";
    }
    message += "a picture or clip could not be read to its end.";
    const std::string tail = error_reason(error_text, 500);
    if (!tail.empty()) {
        message += "\n" + tail;
    }
    return message;
}

} // namespace rs::render
