#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace rs::platform {

// How much of a child's output is kept, in bytes: whole lines from the start up to `head`, then
// the last whole lines up to `tail`; a line longer than `line` keeps only its start (cut at a
// character boundary), so one long line cannot crowd out the lines around it.
struct OutputBounds {
    std::size_t head;
    std::size_t tail;
    std::size_t line;
};

// Everything, for output that is data rather than text (a picture written to standard output).
inline constexpr OutputBounds WHOLE_OUTPUT{SIZE_MAX, 0, SIZE_MAX};

// What reading the encoder's text needs: a description's first lines and the last lines of its
// messages. A clip's title or comment can be any length, and a damaged input can make the
// encoder complain for every frame; neither may cost more than this.
inline constexpr OutputBounds TEXT_OUTPUT{1024 * 1024, 256 * 1024, 128 * 1024};

// A child's output stream as it arrives, kept within its bounds.
class BoundedText {
public:
    explicit BoundedText(OutputBounds bounds = TEXT_OUTPUT)
        : m_bounds(bounds) {}

    void append(std::string_view bytes);

    // The lines kept, in their order, with their line feeds; a last line without one at the end.
    std::string text() const;

    // Whether any byte of the output is missing from text().
    bool dropped() const { return m_dropped; }

private:
    void end_line();
    void keep_in_tail(std::string line);

    OutputBounds m_bounds;
    std::string m_head;
    bool m_head_full = false;
    std::deque<std::string> m_tail;
    std::size_t m_tail_bytes = 0;
    std::string m_line;
    bool m_line_cut = false;
    bool m_dropped = false;
};

} // namespace rs::platform
