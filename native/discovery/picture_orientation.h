#pragma once

#include <string>

#include "discovery/picture_size.h"

namespace rs::discovery {

// The encoder's filters that show a picture stored in `orientation` as it is meant to be seen,
// joined by commas; empty for an upright picture. The encoder's own turning by a picture's tag
// is left off wherever these are used: it follows only the first frame of a sequence.
std::string upright_filter(Orientation orientation);

// The filters that undo upright_filter of the same orientation.
std::string turned_back_filter(Orientation orientation);

} // namespace rs::discovery
