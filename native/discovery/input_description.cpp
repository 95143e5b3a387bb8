#include "discovery/input_description.h"

#include <cstddef>

#include "base/ascii.h"

namespace rs::discovery {

namespace {

// Where the encoder puts each part of an input's description: the input's own lines, the
// chapter lines, and the "Metadata:" or "Side data:" head of a chapter or a stream.
constexpr std::size_t INPUT_INDENT = 2;
constexpr std::size_t CHAPTER_INDENT = 4;
constexpr std::size_t PART_BLOCK_INDENT = 6;
// A metadata block's entries stand two deeper than its head, each key padded to this width.
constexpr std::size_t ENTRY_STEP = 2;
constexpr std::size_t KEY_WIDTH = 16;

struct Line {
    std::size_t indent = 0;
    std::string_view text;    // the whole line, without its line break
    std::string_view content; // the line after its indentation; empty for a blank line
};

std::string_view without_trailing_space(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        std::string_view line = text.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        begin = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos) {
            lines.push_back(Line{line.size(), line, {}});
        } else {
            lines.push_back(Line{indent, line, line.substr(indent)});
        }
    }
    return lines;
}

// A number of at most nine digits at `at`, moving `at` past it.
std::optional<std::size_t> read_number(std::string_view text, std::size_t& at) {
    std::size_t number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && is_ascii_digit(text[at]); ++at, ++digits) {
        if (digits == 9) {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::size_t>(text[at] - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return number;
}

// "Stream #0:{number}[0x{id}]({language}): {Type}: {details}", the id and the language only
// where the file has them. The language is the file's own text: it may not hold anything that
// could close it early and pass what follows for the stream's type. The details are the
// encoder's own words, which never hold ": ", so text that runs on into them shows too.
std::optional<StreamDescription> read_stream_line(const Line& line, std::size_t number) {
    constexpr std::string_view HEAD = "Stream #";
    const std::string_view content = line.content;
    std::size_t at = HEAD.size();
    if (!content.starts_with(HEAD) || !read_number(content, at) || at >= content.size() ||
        content[at] != ':') {
        return std::nullopt;
    }
    ++at;
    std::optional<std::size_t> own_number = read_number(content, at);
    if (!own_number || *own_number != number) {
        return std::nullopt;
    }
    if (content.substr(at, 3) == "[0x") {
        at += 3;
        const std::size_t digits = at;
        while (at < content.size() && is_hex_digit(content[at])) {
            ++at;
        }
        if (at == digits || at >= content.size() || content[at] != ']') {
            return std::nullopt;
        }
        ++at;
    }
    if (at < content.size() && content[at] == '(') {
        const std::size_t close = content.find(')', at);
        if (close == std::string_view::npos || close == at + 1) {
            return std::nullopt;
        }
        const std::string_view language = content.substr(at + 1, close - at - 1);
        if (language.find_first_of("(:") != std::string_view::npos) {
            return std::nullopt;
        }
        at = close + 1;
    }
    if (content.substr(at, 2) != ": " || at + 2 >= content.size() || !is_upper(content[at + 2])) {
        return std::nullopt;
    }
    at += 2;
    const std::size_t type_begin = at;
    for (++at; at < content.size() && is_lower(content[at]); ++at) {
    }
    const std::string_view type = content.substr(type_begin, at - type_begin);
    if (content.substr(at, 2) != ": ") {
        return std::nullopt;
    }
    const std::string_view details = content.substr(at + 2);
    if (details.find(": ") != std::string_view::npos) {
        return std::nullopt;
    }
    return StreamDescription{std::string(line.text), std::string(type), std::string(details), {}};
}

// A line of a metadata block: "{key padded to 16}: {value}", or a value's continuation
// "{16 spaces}: {more}", two deeper than the block's head. Either way a ':' that ends the key
// stands at or after the padded key's end; a key that holds a line break leaves a line without
// it behind.
bool is_metadata_line(const Line& line, std::size_t head_indent) {
    const std::size_t entry = head_indent + ENTRY_STEP;
    if (line.indent < entry) {
        return false;
    }
    for (std::size_t colon = line.text.find(':', entry + KEY_WIDTH);
         colon != std::string_view::npos; colon = line.text.find(':', colon + 1)) {
        if (colon + 1 == line.text.size() || line.text[colon + 1] == ' ') {
            return true;
        }
    }
    return false;
}

// What the lines that follow belong to, for the blocks they may open.
enum class Part { Input, Chapter, Stream };

} // namespace

std::optional<InputDescription> read_input_description(std::string_view text) {
    const std::vector<Line> lines = split_lines(text);
    std::size_t i = 0;

    // The encoder's own messages come before the head; the file name in the head may run over
    // several lines, up to the input's metadata or its length.
    auto is_input_line = [](const Line& line, std::string_view head) {
        return line.indent == INPUT_INDENT && line.content.starts_with(head);
    };
    std::size_t head = lines.size();
    for (std::size_t j = 0; j < lines.size(); ++j) {
        if (lines[j].indent == 0 && lines[j].content.starts_with("Input #")) {
            head = j;
            break;
        }
    }
    if (head < lines.size()) {
        i = head + 1;
        while (i < lines.size() &&
               !(is_input_line(lines[i], "Metadata:") || is_input_line(lines[i], "Duration: "))) {
            ++i;
        }
    } else {
        while (i < lines.size() && lines[i].indent == 0) {
            ++i;
        }
    }

    InputDescription description;
    bool input_metadata = false;
    bool chapters = false;
    Part part = Part::Input;
    bool part_metadata = false;
    bool part_side_data = false;
    // The indentation of the head of the "Metadata:" or "Side data:" block being read, or NONE.
    constexpr std::size_t NONE = std::string_view::npos;
    std::size_t metadata_head = NONE;
    std::size_t side_data_head = NONE;
    bool ended = false;

    for (; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.content.empty()) {
            continue;
        }
        if (ended) {
            // After the description only the encoder's own messages follow, never indented.
            if (line.indent != 0) {
                return std::nullopt;
            }
            continue;
        }
        if (metadata_head != NONE) {
            if (line.indent > metadata_head) {
                if (!is_metadata_line(line, metadata_head)) {
                    return std::nullopt;
                }
                continue;
            }
            metadata_head = NONE;
        }
        if (side_data_head != NONE) {
            if (line.indent == side_data_head + ENTRY_STEP) {
                description.streams.back().side_data.emplace_back(line.content);
                continue;
            }
            if (line.indent > side_data_head) {
                return std::nullopt;
            }
            side_data_head = NONE;
        }

        const std::string_view head_text = without_trailing_space(line.content);
        if (line.indent == 0) {
            ended = true;
        } else if (line.indent == INPUT_INDENT) {
            const bool before_streams = description.streams.empty();
            part = Part::Input;
            if (head_text == "Metadata:") {
                if (input_metadata || description.duration_line || !before_streams) {
                    return std::nullopt;
                }
                input_metadata = true;
                metadata_head = line.indent;
            } else if (line.content.starts_with("Duration: ")) {
                if (description.duration_line || chapters || !before_streams) {
                    return std::nullopt;
                }
                description.duration_line = std::string(line.content);
            } else if (head_text == "Chapters:") {
                if (!description.duration_line || chapters || !before_streams) {
                    return std::nullopt;
                }
                chapters = true;
            } else if (line.content.starts_with("Stream #") && description.duration_line) {
                std::optional<StreamDescription> stream =
                    read_stream_line(line, description.streams.size());
                if (!stream) {
                    return std::nullopt;
                }
                description.streams.push_back(std::move(*stream));
                part = Part::Stream;
                part_metadata = false;
                part_side_data = false;
            } else {
                return std::nullopt;
            }
        } else if (line.indent == CHAPTER_INDENT && chapters && description.streams.empty() &&
                   line.content.starts_with("Chapter #")) {
            part = Part::Chapter;
            part_metadata = false;
            part_side_data = false;
        } else if (line.indent == PART_BLOCK_INDENT && part != Part::Input &&
                   head_text == "Metadata:" && !part_metadata && !part_side_data) {
            part_metadata = true;
            metadata_head = line.indent;
        } else if (line.indent == PART_BLOCK_INDENT && part == Part::Stream &&
                   head_text == "Side data:" && !part_side_data) {
            part_side_data = true;
            side_data_head = line.indent;
        } else {
            return std::nullopt;
        }
    }
    return description;
}

} // namespace rs::discovery
