#include "render/concat_list.h"

#include <algorithm>
#include <cmath>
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
// it names in its place), a '%' in its name is never the start of a frame-number pattern, and its
// time is counted in ticks of the clock (the picture readers' own time base is 1/25 s, to which
// the reader would round every picture's start, moving pictures onto other output frames).
Result<std::string> file_lines(const fs::path& path, const std::string& rate) {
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
    lines += "option framerate " + rate + "\n";
    return lines;
}

std::string rate_text(const ListClock& clock) {
    return std::to_string(clock.num) + "/" + std::to_string(clock.den);
}

std::string duration_line(std::uint64_t microseconds) {
    return "duration " + seconds_text(microseconds) + "\n";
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

std::string seconds_text(std::uint64_t microseconds) {
    std::string fraction = std::to_string(microseconds % 1000000);
    fraction.insert(0, 6 - fraction.size(), '0');
    return std::to_string(microseconds / 1000000) + "." + fraction;
}

std::uint64_t ListClock::microseconds(std::uint64_t tick) const {
    // Beyond any time a video can hold, and far within the reader's own 64-bit count.
    constexpr long double LATEST = 1ULL << 62;
    const long double time = static_cast<long double>(tick) * den * 1e6L / num;
    return static_cast<std::uint64_t>(std::llround(std::min(time, LATEST)));
}

Result<std::optional<std::string>> picture_list_text(const std::vector<ListEntry>& entries,
                                                     std::uint64_t end_tick, ListEnd end,
                                                     const ListClock& clock,
                                                     const StopCheck& stop) {
    const std::string rate = rate_text(clock);
    std::string text;
    std::string lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((i + 1) % STOP_CHECK_EVERY == 0 && stop()) {
            return std::optional<std::string>();
        }
        Result<std::string> made = file_lines(entries[i].path, rate);
        if (!made) {
            return fail(made.error());
        }
        lines = std::move(*made);
        const std::uint64_t until = i + 1 < entries.size() ? entries[i + 1].tick : end_tick;
        const std::uint64_t from = std::min(entries[i].tick, until);
        text += lines;
        text += duration_line(clock.microseconds(until) - clock.microseconds(from));
    }
    if (end == ListEnd::LastPictureNamedAgain) {
        text += lines;
    }
    return std::optional<std::string>(std::move(text));
}

Result<std::optional<std::string>> gap_list_text(const SequenceInfo& cell, const ListClock& clock,
                                                 const std::vector<std::uint64_t>& present,
                                                 const StopCheck& stop) {
    const fs::path dir = cell.dir;
    auto frame_path = [&](std::uint64_t number) {
        return dir / frame_file_name(cell.prefix, number, cell.pad, cell.ext);
    };
    std::vector<ListEntry> entries{{0, frame_path(cell.start)}};
    if (cell.end < cell.start) {
        Result<std::string> first = file_lines(entries.front().path, rate_text(clock));
        if (!first) {
            return fail(first.error());
        }
        return std::optional<std::string>(std::move(*first));
    }
    for (std::uint64_t number : present) {
        if (number > cell.start && number <= cell.end) {
            entries.push_back({number - cell.start, frame_path(number)});
        }
    }
    return picture_list_text(entries, cell.end - cell.start + 1, ListEnd::LastPictureNamedAgain,
                             clock, stop);
}

} // namespace rs::render
