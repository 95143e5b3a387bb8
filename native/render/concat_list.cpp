#include "render/concat_list.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "discovery/input_limits.h"
#include "discovery/name_check.h"
#include "platform/system.h"
#include "render/sequence_frames.h"

using rs::discovery::format_whitelist;
using rs::discovery::has_control_character;
using rs::discovery::InputKind;
using rs::discovery::unusable_path_message;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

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
        if (stop()) {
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
    const SequenceFrames frames(cell);
    std::vector<ListEntry> entries{{0, frames.path(cell.start)}};
    if (cell.end < cell.start) {
        Result<std::string> first = file_lines(entries.front().path, rate_text(clock));
        if (!first) {
            return fail(first.error());
        }
        return std::optional<std::string>(std::move(*first));
    }
    for (std::uint64_t number : present) {
        if (number > cell.start && number <= cell.end) {
            entries.push_back({number - cell.start, frames.path(number)});
        }
    }
    return picture_list_text(entries, cell.end - cell.start + 1, ListEnd::LastPictureNamedAgain,
                             clock, stop);
}

} // namespace rs::render
