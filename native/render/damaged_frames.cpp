#include "render/damaged_frames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "discovery/picture_check.h"
#include "platform/path_parts.h"
#include "render/encoder_output.h"
#include "render/input_messages.h"
#include "render/sequence_frames.h"

using rs::discovery::read_whole_picture;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// The tags of the encoder's lines that name an input by its number: "[in#0 @ …]",
// "[in#0/concat @ …]", "[vist#0:0/png @ …]".
constexpr std::string_view INPUT_TAGS[] = {"in#", "ist#", "vist#", "aist#", "sist#", "dist#"};

// The tags of the parts that only ever see frames already decoded, or write the video: filter
// graphs, output streams and the output file ("[fc#0 @ …]", "[vost#0:0/libx264 @ …]",
// "[out#0/mp4 @ …]").
constexpr std::string_view OUTPUT_TAGS[] = {"fc#",   "ost#",  "vost#", "aost#",
                                            "sost#", "dost#", "out#"};

// Whether the final run reads the shot's pictures from the person's own files, which nothing has
// decoded before: a sequence's frames and a slideshow's pictures.
bool reads_persons_files(const SequenceInfo& cell) {
    return cell.mode.kind() == ShotKind::Sequence || cell.mode.kind() == ShotKind::Slideshow;
}

// The first tag of a line, "[name @ 0x…]" without its brackets and address.
std::string_view first_tag(std::string_view line) {
    if (line.empty() || line.front() != '[') {
        return {};
    }
    const std::size_t end = line.find_first_of(" ]");
    if (end == std::string_view::npos) {
        return {};
    }
    return line.substr(1, end - 1);
}

// The input number a tag names, if it names one.
std::optional<std::size_t> input_of(std::string_view tag) {
    for (std::string_view prefix : INPUT_TAGS) {
        if (!tag.starts_with(prefix)) {
            continue;
        }
        std::size_t number = 0;
        std::size_t digits = 0;
        for (char c : tag.substr(prefix.size())) {
            if (c < '0' || c > '9' || digits == 9) {
                break;
            }
            number = number * 10 + static_cast<std::size_t>(c - '0');
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

bool is_output_part(std::string_view tag) {
    return std::any_of(std::begin(OUTPUT_TAGS), std::end(OUTPUT_TAGS),
                       [tag](std::string_view prefix) { return tag.starts_with(prefix); });
}

// Calls `visit` with each picture file of the shot, in order (a sequence's frames that exist, a
// slideshow's pictures), until it answers true; false when `stop` ended the walk.
template <typename Visit>
bool walk_pictures(const SequenceInfo& cell, const StopCheck& stop, Visit visit) {
    if (cell.mode.kind() == ShotKind::Slideshow) {
        for (const std::string& picture : cell.files) {
            if (stop()) {
                return false;
            }
            if (visit(fs::path(picture))) {
                return true;
            }
        }
        return true;
    }
    return SequenceFrames(cell).walk(
        stop, [&visit](std::uint64_t, const fs::path& frame) { return visit(frame); });
}

// The first picture of the shots that is not whole, and the shot it belongs to.
struct DamagedPicture {
    std::size_t shot = 0;
    std::string name;
};

std::optional<DamagedPicture> first_damaged(const RenderOptions& options,
                                            const std::vector<std::size_t>& shots,
                                            const StopCheck& stop) {
    std::optional<DamagedPicture> damaged;
    for (std::size_t index : shots) {
        const bool walked =
            walk_pictures(options.cells.at(index), stop, [&](const fs::path& frame) {
                // A picture gone since the scan is no damaged picture: the encoder ends the shot
                // there.
                std::error_code unknown;
                if (!fs::exists(frame, unknown)) {
                    return false;
                }
                if (!read_whole_picture(frame)) {
                    damaged = DamagedPicture{index, platform::file_name_text(frame)};
                }
                return damaged.has_value();
            });
        if (!walked) {
            return std::nullopt;
        }
        if (damaged) {
            return damaged;
        }
    }
    return std::nullopt;
}

// The sentence for a damaged picture: a slideshow's picture is named with the encoder's reason,
// as when its reader fails; a sequence's frame with the damaged-frame sentence.
std::string damaged_message(const RenderOptions& options, const DamagedPicture& damaged,
                            std::string_view error_text) {
    if (options.cells.at(damaged.shot).mode.kind() == ShotKind::Slideshow) {
        return unusable_picture_message(damaged.name, error_reason(error_text, 500));
    }
    return damaged_frame_message(damaged.name);
}

} // namespace

std::vector<std::size_t> doubted_shots(const RenderOptions& options,
                                       const std::vector<std::size_t>& input_shots,
                                       std::string_view error_text) {
    std::vector<bool> doubted(options.cells.size(), false);
    while (!error_text.empty()) {
        const std::size_t feed = error_text.find('\n');
        const std::string_view line = error_text.substr(0, feed);
        error_text.remove_prefix(feed == std::string_view::npos ? error_text.size() : feed + 1);
        const std::string_view tag = first_tag(line);
        // A line without a tag is the program's own summary ("Conversion failed!"); the parts that
        // read and decode always put their name first.
        if (tag.empty() || is_output_part(tag)) {
            continue;
        }
        if (std::optional<std::size_t> input = input_of(tag)) {
            if (*input < input_shots.size() && input_shots[*input] < options.cells.size()) {
                const std::size_t shot = input_shots[*input];
                doubted[shot] = doubted[shot] || reads_persons_files(options.cells[shot]);
            }
            continue;
        }
        // Whatever else the line is, it may come from a decoder reading a frame.
        for (std::size_t index = 0; index < options.cells.size(); ++index) {
            doubted[index] = doubted[index] || reads_persons_files(options.cells[index]);
        }
    }
    std::vector<std::size_t> shots;
    for (std::size_t index = 0; index < doubted.size(); ++index) {
        if (doubted[index]) {
            shots.push_back(index);
        }
    }
    return shots;
}

std::optional<std::string> first_damaged_frame(const RenderOptions& options,
                                               const std::vector<std::size_t>& shots,
                                               const StopCheck& stop) {
    if (std::optional<DamagedPicture> damaged = first_damaged(options, shots, stop)) {
        return damaged->name;
    }
    return std::nullopt;
}

namespace {

// The first damaged picture of the doubted shots of one kind, in the sentence for it.
std::optional<std::string> damaged_of_kind(const RenderOptions& options,
                                           const std::vector<std::size_t>& input_shots,
                                           std::string_view error_text, ShotKind kind,
                                           const StopCheck& stop) {
    std::vector<std::size_t> shots = doubted_shots(options, input_shots, error_text);
    std::erase_if(shots,
                  [&](std::size_t index) { return options.cells[index].mode.kind() != kind; });
    if (shots.empty()) {
        return std::nullopt;
    }
    if (std::optional<DamagedPicture> damaged = first_damaged(options, shots, stop)) {
        return damaged_message(options, *damaged, error_text);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> damaged_frame_error(const RenderOptions& options,
                                               const std::vector<std::size_t>& input_shots,
                                               std::string_view error_text, const StopCheck& stop) {
    return damaged_of_kind(options, input_shots, error_text, ShotKind::Sequence, stop);
}

std::optional<std::string> damaged_picture_error(const RenderOptions& options,
                                                 const std::vector<std::size_t>& input_shots,
                                                 std::string_view error_text,
                                                 const StopCheck& stop) {
    return damaged_of_kind(options, input_shots, error_text, ShotKind::Slideshow, stop);
}

std::string damaged_frame_message(const std::string& name) {
    return "Couldn't use the frame \"" + name + "\": it is damaged or not a picture.";
}

} // namespace rs::render
