/*
 * Checks the byte layout of the spherical-video boxes: the generic box header, the sv3d tree and
 * its sizes, the XMP text, the uuid box that wraps it, and has_spherical_uuid's search over parsed
 * box spans. The expected buffers are built with the fixture's box helpers, so each size is an
 * 8-byte header plus its payload.
 */
#include <gtest/gtest.h>

#include "spherical/spherical_boxes.h"
#include "spherical/support/mp4_fixture.h"

namespace rs::spherical {
namespace {

using test::box;
using test::Bytes;
using test::text_bytes;
using test::zeros;

TEST(SphericalBoxes, MakeBox) {
    // The first four bytes hold the big-endian total size, header included: 8 for an empty
    // payload, 8 + 3 = 11 below.
    EXPECT_EQ(make_box("free", Bytes{}), (Bytes{0, 0, 0, 8, 'f', 'r', 'e', 'e'}));
    EXPECT_EQ(make_box("abcd", Bytes{1, 2, 3}), (Bytes{0, 0, 0, 11, 'a', 'b', 'c', 'd', 1, 2, 3}));
}

TEST(SphericalBoxes, Sv3dTree) {
    const Bytes svhd = box("svhd", zeros(4) + text_bytes("Reelsmith") + zeros(1));
    const Bytes proj = box("proj", box("prhd", zeros(16)) + box("equi", zeros(20)));
    const Bytes expected = box("sv3d", svhd + proj);
    // The sizes add up as svhd 8 + 4 + 9 + 1 = 22, prhd 24 and equi 28 inside proj 8 + 24 + 28 =
    // 60, and sv3d 8 + 22 + 60 = 90.
    ASSERT_EQ(expected.size(), 90U);
    EXPECT_EQ(svhd.size(), 22U);
    EXPECT_EQ(proj.size(), 60U);
    EXPECT_EQ(build_sv3d_box(), expected);
    EXPECT_EQ(test::dump_boxes(build_sv3d_box()), "sv3d 90\n"
                                                  "  svhd 22\n"
                                                  "  proj 60\n"
                                                  "    prhd 24\n"
                                                  "    equi 28\n");
}

TEST(SphericalBoxes, XmpText) {
    const std::string xmp = spherical_xmp();
    EXPECT_EQ(xmp, "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
                   "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                   "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
                   "<GSpherical:Spherical>true</GSpherical:Spherical>"
                   "<GSpherical:Stitched>true</GSpherical:Stitched>"
                   "<GSpherical:StitchingSoftware>Reelsmith</GSpherical:StitchingSoftware>"
                   "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
                   "</rdf:SphericalVideo>");
    EXPECT_EQ(xmp.size(), 416U);
}

TEST(SphericalBoxes, UuidBox) {
    const Bytes uuid = build_spherical_uuid_box();
    // 440 is the 8 header bytes, a 16-byte identifier and the 416 bytes of XMP; 440 is 0x1b8, the
    // size field at the start of head.
    ASSERT_EQ(uuid.size(), 440U);
    const Bytes head(uuid.begin(), uuid.begin() + 24);
    EXPECT_EQ(head,
              (Bytes{0x00, 0x00, 0x01, 0xb8, 'u',  'u',  'i',  'd',  0xff, 0xcc, 0x82, 0x63,
                     0xf8, 0x55, 0x4a, 0x93, 0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd}));
    EXPECT_EQ(std::string(uuid.begin() + 24, uuid.end()), spherical_xmp());
}

TEST(SphericalBoxes, HasSphericalUuid) {
    const Bytes ours = build_spherical_uuid_box();
    Bytes other = ours;
    // Flipping a bit in the identifier's last byte keeps the box well formed, but it no longer
    // matches.
    other[23] ^= 1;
    // Twenty bytes hold the header and only 12 of the 16 identifier bytes.
    const Bytes cut(ours.begin(), ours.begin() + 20);

    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    } cases[] = {
        {"ours", ours, true},
        {"another identifier", other, false},
        {"ours after others", box("free") + other + ours, true},
        {"identifier cut off by the buffer", cut, false},
        {"not a uuid box", box("uuix", Bytes(ours.begin() + 8, ours.end())), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BoxSpan> boxes = parse_boxes(c.bytes, 0, c.bytes.size());
        // Only the cut case is 20 bytes long; the others are 440 or 888. Its span claims the whole
        // 440-byte box, so the expected false shows the identifier is compared only where the
        // buffer really holds it.
        if (c.bytes.size() == cut.size()) {
            // A span as a caller could have parsed it from a longer buffer.
            boxes = {BoxSpan{0, 440, 8, {'u', 'u', 'i', 'd'}}};
        }
        EXPECT_EQ(has_spherical_uuid(c.bytes, boxes), c.expected);
    }
}

} // namespace
} // namespace rs::spherical
