#include "render/concat_list.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "discovery/frame_name.h"
#include "discovery/input_limits.h"
#include "discovery/name_check.h"
#include "platform/entry.h"
#include "platform/folder_listing.h"
#include "platform/system.h"

using rs::discovery::format_whitelist;
using rs::discovery::frame_file_name;
using rs::discovery::frame_number_of;
using rs::discovery::has_control_character;
using rs::discovery::InputKind;
using rs::discovery::unusable_path_message;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// How many entries are read or written between two stop checks: often enough to answer a
// cancel at once, rarely enough to cost nothing.
constexpr std::size_t STOP_CHECK_EVERY = 1024;

// One "file" line, with the options of that file: it is read as a picture and nothing else (the
// list reader would otherwise take a frame whose content is a list for a list, and read the files
// it names in its place), and a '%' in its name is never the start of a frame-number pattern.
Result<std::string> file_lines(const fs::path& path) {
    std::optional<std::string> quoted = quote_concat_path(path);
    if (!quoted) {
        return fail(unusable_path_message(path.native())
                        .value_or("A frame's name can't be written into the encoder's list."));
    }
    std::string lines = "file '" + *quoted + "'\noption format_whitelist " +
                        format_whitelist(InputKind::Picture) + "\n";
    if (quoted->find('%') != std::string::npos) {
        lines += "option pattern_type none\n";
    }
    return lines;
}

std::string duration_line(double seconds) {
    char line[400];
    std::snprintf(line, sizeof line, "duration %.9f\n", seconds);
    return line;
}

} // namespace

std::optional<std::string> quote_concat_path(const fs::path& path) {
    const std::string text = platform::path_text(path);
    if (has_control_character(text)) {
        return std::nullopt;
    }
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

namespace {

// What stands at a frame's name: a link is judged by what it leads to.
enum class FrameEntry { File, NotAFile, Missing };

FrameEntry frame_entry(const fs::path& dir, const platform::ListedEntry& entry) {
    switch (entry.type) {
    case platform::ListedType::Regular:
        return FrameEntry::File;
    case platform::ListedType::Folder:
    case platform::ListedType::Other:
        return FrameEntry::NotAFile;
    case platform::ListedType::Link:
    case platform::ListedType::Unknown:
        break;
    }
    switch (platform::entry_kind(dir / entry.name)) {
    case platform::EntryKind::Regular:
        return FrameEntry::File;
    case platform::EntryKind::Missing:
        return FrameEntry::Missing;
    case platform::EntryKind::Folder:
    case platform::EntryKind::Other:
        break;
    }
    return FrameEntry::NotAFile;
}

// Calls `visit(number, what stands there)` for every entry of the shot's folder that is a frame
// of its span, from one listing. False when `stop` answered true.
template <typename Visit>
bool walk_frames(const SequenceInfo& cell, const StopCheck& stop, Visit&& visit) {
    const fs::path dir = cell.dir.empty() ? fs::path(".") : fs::path(cell.dir);
    Result<platform::FolderListing> listing = platform::FolderListing::open(dir);
    if (!listing) {
        return true;
    }
    std::size_t read = 0;
    while (std::optional<platform::ListedEntry> entry = listing->next()) {
        if (++read % STOP_CHECK_EVERY == 0 && stop()) {
            return false;
        }
        std::optional<std::uint64_t> number =
            frame_number_of(entry->name, cell.prefix, cell.pad, cell.ext);
        if (number && *number >= cell.start && *number <= cell.end) {
            visit(*number, frame_entry(dir, *entry));
        }
    }
    return !stop();
}

} // namespace

std::optional<std::vector<std::uint64_t>> listed_frames(const SequenceInfo& cell,
                                                        const StopCheck& stop) {
    std::vector<std::uint64_t> numbers;
    // A frame stands when its metadata can be read: a link that leads nowhere does not.
    const bool walked = walk_frames(cell, stop, [&](std::uint64_t number, FrameEntry entry) {
        if (entry != FrameEntry::Missing) {
            numbers.push_back(number);
        }
    });
    if (!walked) {
        return std::nullopt;
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::optional<fs::path> first_frame_not_a_file(const SequenceInfo& cell, const StopCheck& stop) {
    std::optional<std::uint64_t> first;
    walk_frames(cell, stop, [&](std::uint64_t number, FrameEntry entry) {
        if (entry == FrameEntry::NotAFile && (!first || number < *first)) {
            first = number;
        }
    });
    if (!first) {
        return std::nullopt;
    }
    return fs::path(cell.dir) / frame_file_name(cell.prefix, *first, cell.pad, cell.ext);
}

Result<std::optional<std::string>>
gap_list_text(const SequenceInfo& cell, double frame_duration,
              const std::vector<std::uint64_t>& present, const StopCheck& stop,
              const std::map<std::uint64_t, fs::path>& replaced) {
    const fs::path dir = cell.dir;
    auto frame_path = [&](std::uint64_t number) {
        auto found = replaced.find(number);
        if (found != replaced.end()) {
            return found->second;
        }
        return dir / frame_file_name(cell.prefix, number, cell.pad, cell.ext);
    };
    Result<std::string> first = file_lines(frame_path(cell.start));
    if (!first) {
        return fail(first.error());
    }
    if (cell.end < cell.start) {
        return std::optional<std::string>(std::move(*first));
    }
    std::string text;
    std::string standing = std::move(*first);
    std::uint64_t since = cell.start;
    std::size_t written = 0;
    // Each existing frame after the first ends the entry before it.
    for (std::uint64_t number : present) {
        if (number <= cell.start || number > cell.end) {
            continue;
        }
        if (++written % STOP_CHECK_EVERY == 0 && stop()) {
            return std::optional<std::string>();
        }
        Result<std::string> next = file_lines(frame_path(number));
        if (!next) {
            return fail(next.error());
        }
        text += standing;
        text += duration_line(frame_duration * static_cast<double>(number - since));
        standing = std::move(*next);
        since = number;
    }
    text += standing;
    text += duration_line(frame_duration * (static_cast<double>(cell.end - since) + 1.0));
    // The last frame is named once more, as the list's end.
    text += standing;
    return std::optional<std::string>(std::move(text));
}

} // namespace rs::render
