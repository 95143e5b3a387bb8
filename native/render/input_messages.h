#pragma once

#include <string>

namespace rs::render {

// The sentences that end a render at an input it cannot use: a slideshow's picture, with the
// reason after a line break, "Couldn't use the picture "a.jpg":\n{reason}", and a sequence's
// frame, "Couldn't use the frame "f_0003.tif": the app can't use JPEG-compressed TIFF pictures."
std::string unusable_picture_message(const std::string& name, const std::string& reason);
std::string unusable_frame_message(const std::string& name, const std::string& reason);

// "Couldn't read "{file name}": it's not an ordinary file."
std::string not_a_file_message(const std::string& path);

} // namespace rs::render
