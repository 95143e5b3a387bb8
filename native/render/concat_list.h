#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

// A path for a "file '{}'" line of a concat list: the path as text with every "'" written as
// "'\''". A backslash is an ordinary character of a name here and is kept. Nothing for a path
// with a control character: the list is read line by line, and no quoting can carry a line
// break, so such a name must never reach a list.
std::optional<std::string> quote_concat_path(const std::filesystem::path& path);

// The clock of a render's picture lists: its output rate, `num` / `den` frames a second. Every
// picture a list names starts on one of its ticks, the time of an output frame, and each file of a
// list is read on this time base, so that no frame's time is rounded to another frame.
struct ListClock {
    std::uint32_t num = 1;
    std::uint32_t den = 1;

    // The time of a tick in microseconds, to the nearest: the list reader counts time in
    // microseconds, and a list's durations are differences of these times, so that their
    // roundings never add up along a list.
    std::uint64_t microseconds(std::uint64_t tick) const;
};

// "0.041667": whole microseconds as seconds, as the encoder reads times and takes them exactly.
std::string seconds_text(std::uint64_t microseconds);

// One picture a list names, and the tick it starts at.
struct ListEntry {
    std::uint64_t tick = 0;
    std::filesystem::path path;
};

// Whether a list names its last picture once more at its end. A reader that merges several lists
// ends with the start of the last picture it read, and would cut that picture off; named again at
// the shot's end, the picture lasts to the end.
enum class ListEnd { LastPictureNamedAgain, LastPictureOnce };

// The text of a concat list naming `entries`, in increasing ticks: each is read as a picture and
// nothing else, on the clock's time base, and lasts until the next entry, the last one until
// `end_tick`. Fails with the person's message when a name cannot go into a list; nothing when
// `stop` answered true.
Result<std::optional<std::string>> picture_list_text(const std::vector<ListEntry>& entries,
                                                     std::uint64_t end_tick, ListEnd end,
                                                     const ListClock& clock, const StopCheck& stop);

// The concat list of a sequence shot with missing frames: every existing frame (and the first
// frame, named without a test) is one entry that lasts until the next existing frame, so a
// missing frame shows the frame before it; `present` is what `SequenceFrames::existing` found.
// Fails with the person's message when a name cannot go into a list; nothing when `stop` answered
// true.
Result<std::optional<std::string>> gap_list_text(const records::SequenceInfo& cell,
                                                 const ListClock& clock,
                                                 const std::vector<std::uint64_t>& present,
                                                 const StopCheck& stop);

} // namespace rs::render
