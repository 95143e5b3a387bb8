#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spherical/box_reader.h"

namespace rs::spherical {

// The Spherical Video V1 identifier of the XMP `uuid` box.
inline constexpr std::array<std::uint8_t, 16> SPHERICAL_V1_ID = {
    0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93, 0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

// The name written into both boxes as the software that made the video.
inline constexpr std::string_view PRODUCT_NAME = "Reelsmith";

// A box with a 32-bit size: size, type, payload.
std::vector<std::uint8_t> make_box(std::string_view four_cc, ByteView payload);

// The Spherical Video V2 tree: sv3d holding svhd and proj (prhd, equi), all angles and bounds 0.
std::vector<std::uint8_t> build_sv3d_box();

// The XMP text that marks a video as a stitched equirectangular sphere.
std::string spherical_xmp();

// The Spherical Video V1 `uuid` box carrying `spherical_xmp`.
std::vector<std::uint8_t> build_spherical_uuid_box();

// Whether one of `boxes` is a `uuid` box with the Spherical Video V1 identifier.
bool has_spherical_uuid(ByteView index, const std::vector<BoxSpan>& boxes);

} // namespace rs::spherical
