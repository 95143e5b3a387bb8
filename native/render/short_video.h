#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

// A finished encoder run can write fewer frames than asked for: the picture reader ends a
// numbered sequence at a frame it cannot read, and a gap list at a file it cannot open, and the
// encoder still exits with success. These say why, in words the person can act on.

// The file name of the first file the encoder's error output says it could not open, if any.
std::optional<std::string> named_unreadable_file(std::string_view error_text);

// The file name of the first frame of the request's sequences that cannot be read as a picture
// (missing, empty or not a picture at all), walking only as far as that frame; nothing when
// every frame reads or `stop` answers true.
std::optional<std::string> first_unreadable_frame(const records::RenderOptions& options,
                                                  const StopCheck& stop);

// "The video has 23 of 48 frames: the picture "f_0020.png" could not be read.", or without a
// name the end of the encoder's error output after a line feed.
std::string short_video_message(std::uint64_t written, std::uint64_t total,
                                const std::optional<std::string>& picture,
                                std::string_view error_text);

} // namespace rs::render
