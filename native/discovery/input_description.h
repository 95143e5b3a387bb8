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
    // The stream's type as the line names it: "Video", "Audio", "Subtitle", "Data", ...
    std::string type;
    // What the line says after the type: the codec, sizes, rates and dispositions
    // ("h264 (High), yuv420p, 1920x1080, 25 fps, 25 tbr, 12800 tbn (default)").
    std::string details;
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

// Reads the encoder's description of one input by its layout, line by line, each in its place
// and at its indentation: the "Input #0" head (whose file name may run over several lines), the
// input's metadata, its length, its chapters, then its streams in order, each with its own
// metadata and side data. A metadata block holds only entries ("key: value", the key padded
// to 16 characters) and the continuation lines of values that span lines.
//
// Some of what the encoder prints comes from the file unescaped: metadata keys, a stream's
// language and the file name may hold line breaks and any text, and so pose as the input's own
// lines. A description in which anything stands out of its place or form (a key cut by a line
// break, a language that runs into the stream's type, a second length, a stream out of turn,
// indented text after the description) is not to be trusted: it gives nothing.
std::optional<InputDescription> read_input_description(std::string_view text);

} // namespace rs::discovery
