#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/records.h"

namespace rs {

// A path for a "file '{}'" line of a concat list: the path as text with every "'" written as
// "'\''". A backslash is an ordinary character of a name here and is kept.
std::string quote_concat_path(const std::filesystem::path& path);

// The widest frame number a shot may ask for; wider numbers cannot be formatted sensibly.
inline constexpr std::uint64_t MAX_FRAME_PAD = 18;

// `prefix`, the number zero-filled to at least `pad` digits, ".", `ext`.
std::string frame_file_name(const SequenceInfo& cell, std::uint64_t number);

// The concat list of a sequence shot with missing frames: every frame number gets one existing
// frame (the one before it when its own is missing) and the duration of one output frame.
std::string gap_list_text(const SequenceInfo& cell, double frame_duration);

} // namespace rs
