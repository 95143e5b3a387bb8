#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

// The encoder skips a frame it cannot decode (a file cut short, damaged picture data, a file
// that is no picture), or stops reading a list at a file it may not open, and still ends with
// success: the frame before it or the shot's padding fills the time, so the video has every frame
// it should and one of them is wrong. When every frame it reads is damaged it fails instead, with
// its own words. Only the encoder's error output tells; then the pictures are looked at to name
// the one at fault: a sequence's frame, or a slideshow's picture. A clean run writes no error
// output, so its pictures are decoded only once.

// The sequence and slideshow shots, by index in increasing order, whose pictures the encoder's
// error output casts doubt on, whatever words it uses: a line that names an input doubts the shot
// that input reads (`input_shots`: the shot of each input); a line of the filters or the output,
// or without any tag, doubts nothing; any other line doubts every such shot, as the decoders'
// lines do not say which input they read. A doubt is no proof: the numbered-picture reader reads
// ahead past a shot's last frame, and what it finds there is no part of the video.
std::vector<std::size_t> doubted_shots(const records::RenderOptions& options,
                                       const std::vector<std::size_t>& input_shots,
                                       std::string_view error_text);

// The file name of the first picture of the doubted shots that is not whole, walking a
// sequence's frames that exist in order and a slideshow's pictures in order; nothing when each is
// whole or `stop` answers true.
std::optional<std::string> first_damaged_frame(const records::RenderOptions& options,
                                               const std::vector<std::size_t>& shots,
                                               const StopCheck& stop);

// The render's failure when the encoder could not read a sequence's frame, whether it stood
// another in for it or failed: "Couldn't use the frame "f_0003.png": it is damaged or not a
// picture." Nothing when no doubted frame is at fault or `stop` answers true.
std::optional<std::string> damaged_frame_error(const records::RenderOptions& options,
                                               const std::vector<std::size_t>& input_shots,
                                               std::string_view error_text, const StopCheck& stop);

// The render's failure when the encoder could not read a slideshow's picture, whether the run
// failed, fell short or stood another picture in: the picture message with the encoder's reason,
// "Couldn't use the picture "b.png":\n[png @ 0x…] …". Nothing when no doubted picture is at
// fault or `stop` answers true.
std::optional<std::string> damaged_picture_error(const records::RenderOptions& options,
                                                 const std::vector<std::size_t>& input_shots,
                                                 std::string_view error_text,
                                                 const StopCheck& stop);

// "Couldn't use the frame "{name}": it is damaged or not a picture."
std::string damaged_frame_message(const std::string& name);

} // namespace rs::render
