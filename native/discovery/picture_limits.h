#pragma once

#include "discovery/picture_size.h"

namespace rs::discovery {

// Why a picture beyond the encoder's size bound cannot be used, meant to follow "Couldn't read
// f_0001.png: ".
inline constexpr const char* TOO_MANY_PIXELS = "the picture is larger than the app can use";

// The encoder's own bound on a picture's size: rows of eight bytes a pixel plus a margin, and as
// many rows plus a margin, must stay below 2^31 bytes. A larger picture never decodes, so no
// reader needs more of it than its header.
bool too_many_pixels(PictureSize size);

} // namespace rs::discovery
