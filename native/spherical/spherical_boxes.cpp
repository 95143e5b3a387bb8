/*
 * Builds the bytes of the two spherical markers and recognises an existing V1 marker. make_box
 * wraps a payload in an 8-byte header. build_sv3d_box nests prhd and equi inside proj, then svhd
 * and proj inside sv3d. build_spherical_uuid_box puts the V1 identifier in front of the XMP text
 * from spherical_xmp.
 */
#include "spherical/spherical_boxes.h"

#include <algorithm>
#include <string>

namespace rs::spherical {
namespace {

// Big-endian: the shifts 24, 16, 8 and 0 emit the most significant byte first.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_zeros(std::vector<std::uint8_t>& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

ByteView as_bytes(std::string_view text) {
    // A view over the text's characters, valid only while that string lives;
    // build_spherical_uuid_box keeps `xmp` alive while copying from it.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::vector<std::uint8_t> make_box(std::string_view four_cc, ByteView payload) {
    std::vector<std::uint8_t> box;
    box.reserve(payload.size() + 8);
    // The size counts the 8 header bytes. four_cc needs at least four characters, since exactly
    // four are copied.
    put_u32(box, static_cast<std::uint32_t>(payload.size() + 8));
    box.insert(box.end(), four_cc.begin(), four_cc.begin() + 4);
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

std::vector<std::uint8_t> build_sv3d_box() {
    // svhd: version and flags, then the metadata source as a zero-terminated text.
    std::vector<std::uint8_t> header;
    put_zeros(header, 4);
    header.insert(header.end(), PRODUCT_NAME.begin(), PRODUCT_NAME.end());
    header.push_back(0);

    // prhd: version and flags, yaw, pitch, roll.
    std::vector<std::uint8_t> pose;
    put_zeros(pose, 16);
    // equi: version and flags, bounds top, bottom, left, right.
    std::vector<std::uint8_t> bounds;
    put_zeros(bounds, 20);

    std::vector<std::uint8_t> projection = make_box("prhd", pose);
    const std::vector<std::uint8_t> equi = make_box("equi", bounds);
    projection.insert(projection.end(), equi.begin(), equi.end());

    std::vector<std::uint8_t> children = make_box("svhd", header);
    const std::vector<std::uint8_t> proj = make_box("proj", projection);
    children.insert(children.end(), proj.begin(), proj.end());
    // Sizes from the inside out: prhd is 24, equi 28 and proj 8 + 24 + 28 = 60. With a nine-letter
    // name, svhd is 8 + 4 + 9 + 1 = 22 and sv3d is 8 + 22 + 60 = 90.
    return make_box("sv3d", children);
}

std::string spherical_xmp() {
    std::string text = "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                       "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
                       "<GSpherical:Spherical>true</GSpherical:Spherical>"
                       "<GSpherical:Stitched>true</GSpherical:Stitched>"
                       "<GSpherical:StitchingSoftware>";
    text += PRODUCT_NAME;
    text += "</GSpherical:StitchingSoftware>"
            "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
            "</rdf:SphericalVideo>";
    return text;
}

std::vector<std::uint8_t> build_spherical_uuid_box() {
    std::vector<std::uint8_t> payload(SPHERICAL_V1_ID.begin(), SPHERICAL_V1_ID.end());
    const std::string xmp = spherical_xmp();
    const ByteView text = as_bytes(xmp);
    payload.insert(payload.end(), text.begin(), text.end());
    return make_box("uuid", payload);
}

bool has_spherical_uuid(ByteView index, const std::vector<BoxSpan>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const BoxSpan& box) {
        // A uuid box whose content is shorter than the 16-byte identifier never matches, and the
        // bounds are checked before any byte is compared.
        if (!box.is("uuid") || box.content_start() > index.size() ||
            index.size() - box.content_start() < SPHERICAL_V1_ID.size()) {
            return false;
        }
        return std::equal(SPHERICAL_V1_ID.begin(), SPHERICAL_V1_ID.end(),
                          index.begin() + static_cast<std::ptrdiff_t>(box.content_start()));
    });
}

} // namespace rs::spherical
