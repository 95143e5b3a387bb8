/*
 * Keeps a child's output within its OutputBounds. append splits the bytes at line feeds and builds
 * the current line in m_line, cutting it at the line bound. end_line puts each finished line in
 * the head until the first line that does not fit there; from then on every line goes to the tail,
 * which drops its oldest lines to stay within its bound. text() joins the head, the tail and the
 * unfinished line.
 */
#include "platform/bounded_text.h"

#include <utility>

namespace rs::platform {

namespace {

// A UTF-8 continuation byte has 10 as its top two bits; 0xA9 & 0xC0 gives 0x80.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The number of bytes a UTF-8 sequence has by its first byte; 1 for anything else.
std::size_t sequence_length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0) {
        return 4;
    }
    if (byte >= 0xE0) {
        return 3;
    }
    if (byte >= 0xC0) {
        return 2;
    }
    return 1;
}

// A cut line must not end inside a character, or the whole text would stop being UTF-8.
void drop_partial_character(std::string& line) {
    // Walks back at most four bytes to the last lead byte. If the sequence it starts needs more
    // bytes than remain, the line is cut before it: a line ending 0xE2 0x82 has a lead needing 3
    // bytes but only 2 left, so both go.
    std::size_t lead = line.size();
    while (lead > 0 && line.size() - lead < 4) {
        --lead;
        if (!is_continuation(line[lead])) {
            if (lead + sequence_length(line[lead]) > line.size()) {
                line.resize(lead);
            }
            return;
        }
    }
}

} // namespace

void BoundedText::append(std::string_view bytes) {
    // With WHOLE_OUTPUT, bytes go into the head unsplit and nothing is ever dropped.
    if (m_bounds.head == SIZE_MAX && m_bounds.line == SIZE_MAX) {
        m_head.append(bytes);
        return;
    }
    while (!bytes.empty()) {
        const std::size_t feed = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, feed);
        // After a cut, the rest of the line up to its line feed is discarded.
        if (m_line_cut) {
            m_dropped = m_dropped || !piece.empty();
        } else if (piece.size() <= m_bounds.line - m_line.size()) {
            m_line.append(piece);
        } else {
            m_line.append(piece.substr(0, m_bounds.line - m_line.size()));
            drop_partial_character(m_line);
            m_line_cut = true;
            m_dropped = true;
        }
        // A piece with no line feed stays in m_line, and the next append continues it.
        if (feed == std::string_view::npos) {
            return;
        }
        end_line();
        bytes.remove_prefix(feed + 1);
    }
}

void BoundedText::end_line() {
    std::string line = std::exchange(m_line, {});
    line += '\n';
    m_line_cut = false;
    // Once one line has missed the head, m_head_full keeps later short lines out of it too, so the
    // head stays an unbroken start.
    if (!m_head_full && line.size() <= m_bounds.head - m_head.size()) {
        m_head += line;
        return;
    }
    m_head_full = true;
    keep_in_tail(std::move(line));
}

void BoundedText::keep_in_tail(std::string line) {
    // A line larger than the whole tail is dropped rather than emptying the tail for it.
    if (line.size() > m_bounds.tail) {
        m_dropped = true;
        return;
    }
    m_tail_bytes += line.size();
    m_tail.push_back(std::move(line));
    while (m_tail_bytes > m_bounds.tail) {
        m_tail_bytes -= m_tail.front().size();
        m_tail.pop_front();
        m_dropped = true;
    }
}

std::string BoundedText::text() const {
    std::string text;
    text.reserve(m_head.size() + m_tail_bytes + m_line.size());
    text += m_head;
    for (const std::string& line : m_tail) {
        text += line;
    }
    // The unfinished line comes last, without a line feed.
    text += m_line;
    return text;
}

} // namespace rs::platform
