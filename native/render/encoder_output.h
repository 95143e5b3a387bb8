#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace rs::render {

// Reads a pipe to its end as UTF-8 text ("" when the bytes are not UTF-8; what was read when a
// read fails) and closes it. Only the first and the last lines are kept, within TEXT_OUTPUT.
std::string read_pipe_text(platform::PipeReader pipe);

// The last `n` code points of `text`, trimmed of Unicode white space at both ends.
std::string text_tail(std::string_view text, std::size_t n);

// The encoder's reason for a failure, told by its error output, in at most `n` code points and in
// whole lines: without the lines by which the encoder's other parts report that they stopped
// because one part failed, and without repeats. When not every line fits, the first (where the
// encoder states the cause) and as many of the last lines as fit, with a line "…" between them.
// Only a first line longer than `n` leaves `text_tail` of the whole text instead.
std::string error_reason(std::string_view error_text, std::size_t n);

// The frame number of a "frame=N" progress line; nothing for any other line.
std::optional<std::uint64_t> progress_frame(std::string_view line);

// When the encoder refused one of its inputs for its format (a playlist or manifest named like a
// clip, say), the sentence naming that input: "Couldn't read "evil.mp4": it isn't a picture,
// video or sound file the app can use."; nothing for any other failure.
std::optional<std::string> refused_input_message(std::string_view error_text);

// Lines of a pipe read through one fixed buffer. A line ends at "\n"; the "\n" and one "\r"
// before it are removed; a last line without "\n" is taken whole.
class LineReader {
public:
    enum class Next { Line, End, ReadError };

    explicit LineReader(platform::PipeReader& pipe)
        : m_pipe(pipe) {}

    Next next(std::string& line);

private:
    platform::PipeReader& m_pipe;
    std::array<char, 8192> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_finished = false;
};

} // namespace rs::render
