#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rs::discovery {

// One stream of the encoder's description of an input.
struct StreamDescription {
    // The stream's own line, "  Stream #0:0[0x1](und): Video: h264 ...", as printed.
    std::string line;
    // The lines of its "Side data:" block ("displaymatrix: rotation of -90.00 degrees").
    std::vector<std::string> side_data;
};

// The lines of the encoder's description of one input that the input's structure gave, as
// opposed to text the file carries in its metadata.
struct InputDescription {
    // The input's "  Duration: ..." line.
    std::optional<std::string> duration_line;
    std::vector<StreamDescription> streams;
};

// Reads the encoder's description of one input by its layout. The input's own lines are
// indented by two spaces; every "Metadata:" block holds the lines indented deeper than its
// head, and a value that spans lines goes on in a deeper line that starts with ':', so nothing
// a title or a comment says can pass for a stream or the length. A description that names the
// length twice, or streams out of their order, has text in it posing as the input's own lines
// (a metadata key may hold a line break): it gives nothing.
std::optional<InputDescription> read_input_description(std::string_view text);

} // namespace rs::discovery
