#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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

// The frame numbers from `start` to `end` whose file name has an entry in the shot's folder (of
// any kind), in increasing order, from one listing of the folder: the cost follows the entries
// that exist, never the span of numbers between them. An empty list when the folder cannot be
// listed; nothing when `stop` answered true.
std::optional<std::vector<std::uint64_t>> listed_frames(const records::SequenceInfo& cell,
                                                        const StopCheck& stop);

// The frame of a sequence shot, lowest number first, that stands in its folder but is not an
// ordinary file (a named pipe, a device, a folder, or a link to one of these): the encoder would
// wait on it without end or read it without end. Nothing when every frame is a file, when the
// folder cannot be listed, or when `stop` answered true.
std::optional<std::filesystem::path> first_frame_not_a_file(const records::SequenceInfo& cell,
                                                            const StopCheck& stop);

// The concat list of a sequence shot with missing frames: every existing frame (and the first
// frame, named without a test) is one entry that lasts until the next existing frame, so a
// missing frame shows the frame before it; `present` is what `listed_frames` found. Fails with
// the person's message when a name cannot go into a list; nothing when `stop` answered true.
// A frame number in `replaced` is named by the file given there instead of its own.
Result<std::optional<std::string>>
gap_list_text(const records::SequenceInfo& cell, double frame_duration,
              const std::vector<std::uint64_t>& present, const StopCheck& stop,
              const std::map<std::uint64_t, std::filesystem::path>& replaced = {});

} // namespace rs::render
