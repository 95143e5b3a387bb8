#include "discovery/input_description.h"

#include <cstddef>

namespace rs::discovery {

namespace {

constexpr std::size_t INPUT_INDENT = 2;

bool starts_with(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

std::string_view without_trailing_space(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The stream's number within its input in "Stream #0:3[0x4](und): ...", or nothing.
std::optional<std::size_t> stream_number(std::string_view content) {
    constexpr std::string_view HEAD = "Stream #";
    std::size_t colon = content.find(':', HEAD.size());
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t number = 0;
    std::size_t digits = 0;
    for (std::size_t i = colon + 1; i < content.size() && content[i] >= '0' && content[i] <= '9';
         ++i, ++digits) {
        if (digits == 9) {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::size_t>(content[i] - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<InputDescription> read_input_description(std::string_view text) {
    InputDescription description;
    // The indentation of the head of the "Metadata:" or "Side data:" block being read.
    std::optional<std::size_t> metadata_head;
    std::optional<std::size_t> side_data_head;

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
            continue;
        }
        const std::string_view content = line.substr(indent);

        if (metadata_head) {
            if (indent > *metadata_head) {
                continue;
            }
            metadata_head.reset();
        }
        if (side_data_head) {
            if (indent > *side_data_head) {
                description.streams.back().side_data.emplace_back(content);
                continue;
            }
            side_data_head.reset();
        }

        const std::string_view head = without_trailing_space(content);
        if (head == "Metadata:") {
            metadata_head = indent;
            continue;
        }
        if (head == "Side data:" && indent > INPUT_INDENT && !description.streams.empty()) {
            side_data_head = indent;
            continue;
        }
        if (indent != INPUT_INDENT) {
            continue;
        }
        if (starts_with(content, "Duration: ")) {
            if (description.duration_line) {
                return std::nullopt;
            }
            description.duration_line = std::string(content);
        } else if (starts_with(content, "Stream #")) {
            std::optional<std::size_t> number = stream_number(content);
            if (!number || *number != description.streams.size()) {
                return std::nullopt;
            }
            description.streams.push_back(StreamDescription{std::string(line), {}});
        }
    }
    return description;
}

} // namespace rs::discovery
