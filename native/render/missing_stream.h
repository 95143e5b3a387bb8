#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

// A clip's description can claim a picture or a sound that the file does not hold (text in its
// metadata can pose as a stream), and the final run then fails before it starts. When its error
// output says so, this finds the input that lacks the stream, by asking the encoder about each
// clip (and the soundtrack) in turn, and answers the sentence the scan would have given it:
// "{file name}: Couldn't read that video. Is it a normal MP4 or MOV file?". Nothing for any
// other failure, or when `stop` answers true.
std::optional<std::string> missing_stream_message(const records::RenderOptions& options,
                                                  std::string_view error_text,
                                                  const StopCheck& stop);

} // namespace rs::render
