#pragma once

#include <string>
#include <vector>

namespace rs::discovery {

// The encoder arguments that read one picture file, ending with "-i" and the path. The encoder's
// picture reader takes a '%' in a name for the start of a frame-number pattern ("shots%d/a.png"
// would read "shots1/a.png"), so such a path is read with patterns turned off; any other path is
// left to the encoder's own recognition of the format.
std::vector<std::string> single_picture_input(const std::string& path);

} // namespace rs::discovery
