/*
 * Turns the encoder's raw output into what a render reports. The error pipe becomes bounded UTF-8
 * text. Progress output is split by LineReader into lines whose "frame=" values give frame counts.
 * A failure's error text becomes either a sentence naming a refused input or, through
 * error_reason, a reason of at most n code points. Code points are counted by skipping UTF-8
 * continuation bytes, so limits and tails never cut a character in two.
 */
#include "render/encoder_output.h"

#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "discovery/input_limits.h"
#include "discovery/text_scan.h"
#include "platform/bounded_text.h"
#include "platform/path_parts.h"
#include "platform/utf8_text.h"

using rs::discovery::REFUSED_FORMAT_MARK;

namespace rs::render {

namespace {

// A UTF-8 continuation byte has the form 10xxxxxx: of "é", bytes C3 A9, only A9 masks to 0x80.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) {
        if (!is_continuation(byte)) {
            ++count;
        }
    }
    return count;
}

// Once one part of the encoder fails, every other part says that it stopped too; those lines
// carry no reason of their own.
bool is_follow_on(std::string_view line) {
    constexpr std::string_view FOLLOW_ONS[] = {
        "Task finished with error code",     "Terminating thread with return code",
        "Could not open encoder before EOF", "Nothing was written into output file",
        "Cannot determine format of input",
    };
    for (std::string_view follow_on : FOLLOW_ONS) {
        if (line.find(follow_on) != std::string_view::npos) {
            return true;
        }
    }
    return line.starts_with("Last message repeated ");
}

// A line with the memory addresses in its "[name @ 0x…]" tags left out: the same message from
// another instance of a part is the same message.
std::string without_addresses(std::string_view line) {
    std::string plain;
    plain.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // For "[aac @ 0x55d1] x" this gives "[aac @] x": the space, "0x" and the hex digits are
        // left out.
        if (line.substr(i, 4) == "@ 0x") {
            plain += '@';
            i += 4;
            while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                ++i;
            }
            // Steps back onto the first byte that is not a hex digit, so the loop's own increment
            // does not skip it.
            --i;
            continue;
        }
        plain += line[i];
    }
    return plain;
}

std::string join_lines(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string joined;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            joined += '\n';
        }
        joined += lines[i];
    }
    return joined;
}

} // namespace

std::optional<std::string> refused_input_message(std::string_view error_text) {
    constexpr std::string_view OPENING = "Error opening input file ";
    // An input may also name a protocol the encoder was built without (a network address): it
    // is no file either.
    constexpr std::string_view UNKNOWN_PROTOCOL = "Protocol not found";
    if (error_text.find(REFUSED_FORMAT_MARK) == std::string_view::npos &&
        error_text.find(UNKNOWN_PROTOCOL) == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t at = error_text.rfind(OPENING);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view name = error_text.substr(at + OPENING.size());
    name = name.substr(0, name.find('\n'));
    // The name runs to the end of its line, then a "\r" and after it one final period are dropped,
    // so "/v/evil.mp4.\r" becomes "/v/evil.mp4".
    if (!name.empty() && name.back() == '\r') {
        name.remove_suffix(1);
    }
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    return "Couldn't read \"" + platform::file_name_text(std::filesystem::path(std::string(name))) +
           "\": it isn't a picture, video or sound file the app can use.";
}

std::string read_pipe_text(platform::PipeReader pipe) {
    platform::BoundedText kept(platform::TEXT_OUTPUT);
    std::vector<char> buffer(8192);
    for (;;) {
        const long got = pipe.read_some(buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        kept.append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    pipe.close();
    std::string bytes = kept.text();
    // Bytes that are not valid UTF-8 answer "" rather than text that could not be counted by code
    // point.
    if (!platform::is_utf8(bytes)) {
        return {};
    }
    return bytes;
}

std::string text_tail(std::string_view text, std::size_t n) {
    // Walk back over n code points; a continuation byte never starts one.
    std::size_t begin = text.size();
    std::size_t collected = 0;
    // Stops after n lead bytes or at the start. With "abé" (bytes a b C3 A9) and n = 1, begin
    // moves to 3 on A9 and to 2 on C3, leaving "é". An n above the text's code points keeps it
    // all, and the trim afterwards can leave fewer than n.
    while (begin > 0 && collected < n) {
        --begin;
        if (!is_continuation(text[begin])) {
            ++collected;
        }
    }
    return std::string(discovery::trim_space(text.substr(begin)));
}

std::string error_reason(std::string_view error_text, std::size_t n) {
    std::vector<std::string> all;
    std::vector<std::string> reasons;
    std::set<std::string> seen;
    std::size_t begin = 0;
    // Using <= also visits the piece after the last "\n", even an empty one; begin then passes the
    // end and the loop stops.
    while (begin <= error_text.size()) {
        std::size_t end = error_text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = error_text.size();
        }
        std::string line = text_tail(error_text.substr(begin, end - begin), end - begin + 1);
        begin = end + 1;
        // seen holds the address-free form, so a line that differs from an earlier one only in its
        // "@ 0x…" is dropped while the first keeps its address; follow-on lines enter seen and all
        // as well.
        if (line.empty() || !seen.insert(without_addresses(line)).second) {
            continue;
        }
        if (!is_follow_on(line)) {
            reasons.push_back(line);
        }
        all.push_back(std::move(line));
    }
    // Follow-on lines alone still say more than nothing.
    std::vector<std::string>& lines = reasons.empty() ? all : reasons;
    if (lines.empty()) {
        return {};
    }
    const std::string whole = join_lines(lines, 0, lines.size());
    if (code_points(whole) <= n) {
        return whole;
    }
    const std::string& first = lines.front();
    constexpr std::string_view GAP = "\n\u2026\n";
    const std::size_t gap = code_points(GAP);
    // A first line that alone exceeds n cannot be kept whole, so the raw text's tail stands in.
    if (code_points(first) > n) {
        return text_tail(error_text, n);
    }
    // With no room left after the first line and the gap, no other line can follow, since empty
    // lines were already dropped.
    if (code_points(first) + gap >= n) {
        return first;
    }
    // The last lines that fit after the first and the gap, as one run up to the end.
    std::size_t room = n - code_points(first) - gap;
    std::size_t from = lines.size();
    while (from > 1) {
        // Each line costs its code points plus one for the "\n" to the line after it, except the
        // very last. With n = 20, a first line of 10 and the gap of 3, room is 7. A last line
        // "abcd" leaves 3, and "xy" before it costs 3 and leaves 0. The answer is the first line,
        // the gap and "xy\nabcd", 20 code points.
        const std::size_t size = code_points(lines[from - 1]) + (from == lines.size() ? 0 : 1);
        if (size > room) {
            break;
        }
        room -= size;
        --from;
    }
    if (from == lines.size()) {
        return first;
    }
    return first + std::string(GAP) + join_lines(lines, from, lines.size());
}

std::optional<std::uint64_t> progress_frame(std::string_view line) {
    constexpr std::string_view KEY = "frame=";
    if (line.substr(0, KEY.size()) != KEY) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(KEY.size());
    // The value after "frame=" is trimmed whole, so "frame=  42" gives 42. One leading "+" is
    // allowed; any other character, or nothing at all, gives no frame.
    std::string trimmed = text_tail(rest, rest.size() + 1);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value * 10 + digit fits in 64 bits exactly when value ≤ (UINT64_MAX − digit) / 10; a
        // larger count gives no frame rather than a wrapped one.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

LineReader::Next LineReader::next(std::string& line) {
    line.clear();
    for (;;) {
        const char* begin = m_buffer.data() + m_begin;
        const char* end = m_buffer.data() + m_end;
        if (const char* feed = static_cast<const char*>(std::memchr(begin, '\n', end - begin))) {
            line.append(begin, feed);
            m_begin += static_cast<std::size_t>(feed - begin) + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return Next::Line;
        }
        // Without a "\n", the partial line is kept and the buffer refilled, so a line longer than
        // the buffer grows across reads.
        line.append(begin, end);
        m_begin = m_end = 0;
        if (m_finished) {
            return Next::End;
        }
        const long got = m_pipe.read_some(m_buffer.data(), m_buffer.size());
        if (got < 0) {
            m_finished = true;
            return Next::ReadError;
        }
        if (got == 0) {
            m_finished = true;
            // At the pipe's end a last line without "\n" is answered as a line, and the next call
            // answers End.
            if (!line.empty()) {
                return Next::Line;
            }
            return Next::End;
        }
        m_end = static_cast<std::size_t>(got);
    }
}

} // namespace rs::render
