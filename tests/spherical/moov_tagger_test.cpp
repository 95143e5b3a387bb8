/*
 * Tests tag_moov, find_sample_entry and insert_in_box on moov buffers built in memory with the
 * fixture helpers. tag_moov looks for the first video track and its first sample entry. It puts
 * sv3d inside that entry and a spherical uuid box at the end of that track, and grows the size of
 * every box on the path. Each expected result is built the same way with the boxes already in
 * place. Results are compared first as dump_boxes text, which gives a readable diff, then byte for
 * byte. Refusals and the no-video case must leave the input bytes unchanged.
 */
#include <string>

#include <gtest/gtest.h>

#include "spherical/box_editor.h"
#include "spherical/moov_tagger.h"
#include "spherical/sample_entry_path.h"
#include "spherical/spherical_boxes.h"
#include "spherical/support/mp4_fixture.h"
#include "spherical/tag_messages.h"

namespace rs::spherical {
namespace {

using test::audio_track;
using test::box;
using test::box64;
using test::Bytes;
using test::dump_boxes;
using test::open_box;
using test::track;
using test::video_track;
using test::visual_entry;
using test::zeros;

// A 108-byte movie header: 8-byte header plus 100 zero bytes.
const Bytes MVHD = box("mvhd", zeros(100));

Bytes sv3d() {
    return build_sv3d_box();
}
Bytes uuid() {
    return build_spherical_uuid_box();
}

// A tag_moov outcome flattened for comparing: error is empty on success, and tagged is true only
// for Tagging::Tagged.
struct Tagged {
    std::string error;
    bool tagged = false;
};

// Tags `index` in place; an error result gives its message with tagged false, and any other
// outcome, such as NoVideoTrack, gives an empty error with tagged false.
Tagged run(Bytes& index) {
    Result<Tagging> result = tag_moov(index);
    if (!result) {
        return {result.error(), false};
    }
    return {"", result.value() == Tagging::Tagged};
}

TEST(TagMoov, FreshIndexGetsBothBoxes) {
    Bytes index = box("moov", MVHD + audio_track() + video_track() + box("udta", zeros(4)));
    const std::size_t before = index.size();
    const Bytes expected =
        box("moov", MVHD + audio_track() + video_track(sv3d(), uuid()) + box("udta", zeros(4)));

    Tagged result = run(index);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.tagged);
    // 530 = sv3d (90) + uuid (440), the sizes shown in the dump of the next test.
    EXPECT_EQ(index.size(), before + 530);
    EXPECT_EQ(dump_boxes(index), dump_boxes(expected));
    EXPECT_EQ(index, expected);
}

// sv3d's 90 bytes are added to hvc1 and to every box above it up to moov; the uuid's 440 bytes are
// added only to trak and moov. For example hvc1 is 8 + 78 + 31 (hvcC) + 90 = 207, and trak is 8 +
// 92 + 355 + 440 = 895.
TEST(TagMoov, SizesGrowAlongThePath) {
    Bytes index = box("moov", MVHD + video_track());
    ASSERT_TRUE(run(index).tagged);
    EXPECT_EQ(dump_boxes(index), "moov 1011\n"
                                 "  mvhd 108\n"
                                 "  trak 895\n"
                                 "    tkhd 92\n"
                                 "    mdia 355\n"
                                 "      mdhd 32\n"
                                 "      hdlr 40\n"
                                 "      minf 275\n"
                                 "        vmhd 20\n"
                                 "        stbl 247\n"
                                 "          stsd 223\n"
                                 "            hvc1 207\n"
                                 "              hvcC 31\n"
                                 "              sv3d 90\n"
                                 "                svhd 22\n"
                                 "                proj 60\n"
                                 "                  prhd 24\n"
                                 "                  equi 28\n"
                                 "          stts 16\n"
                                 "    uuid 440\n");
}

// A second pass still reports Tagged but must not add boxes again.
TEST(TagMoov, TaggingTwiceChangesNothing) {
    Bytes index = box("moov", MVHD + video_track());
    ASSERT_TRUE(run(index).tagged);
    const Bytes once = index;
    Tagged again = run(index);
    EXPECT_EQ(again.error, "");
    EXPECT_TRUE(again.tagged);
    EXPECT_EQ(index, once);
}

TEST(TagMoov, OnlyTheMissingBoxIsAdded) {
    Bytes other_uuid = uuid();
    // Changes the first byte after the uuid's 8-byte header, so the box keeps its type but no
    // longer matches the spherical identifier.
    other_uuid[8] = 0x00;
    struct Case {
        const char* name;
        Bytes index;
        Bytes expected;
    } cases[] = {
        {"sv3d already there", box("moov", MVHD + video_track(sv3d())),
         box("moov", MVHD + video_track(sv3d(), uuid()))},
        {"uuid already there", box("moov", MVHD + video_track({}, box("edts") + uuid())),
         box("moov", MVHD + video_track(sv3d(), box("edts") + uuid()))},
        {"a uuid with another identifier does not count",
         box("moov", MVHD + video_track({}, other_uuid)),
         box("moov", MVHD + video_track(sv3d(), other_uuid + uuid()))},
        {"sv3d outside the entry does not count", box("moov", MVHD + video_track({}, sv3d())),
         box("moov", MVHD + video_track(sv3d(), sv3d() + uuid()))},
    };
    // In each expected index, sv3d goes inside the sample entry and the uuid is appended after the
    // track's existing children.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tagged result = run(c.index);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.tagged);
        EXPECT_EQ(dump_boxes(c.index), dump_boxes(c.expected));
        EXPECT_EQ(c.index, c.expected);
    }
}

// Only the first sample entry of the first video track is tagged; the uuid lands in that track,
// and the second video track is left as it was.
TEST(TagMoov, FirstVideoTrackAndFirstSampleEntryOnly) {
    const Bytes two_entries = visual_entry("hvc1") + visual_entry("avc1");
    Bytes index = box("moov", MVHD + audio_track() + track("vide", two_entries) + video_track());
    const Bytes expected =
        box("moov", MVHD + audio_track() +
                        track("vide", visual_entry("hvc1", sv3d()) + visual_entry("avc1"), uuid()) +
                        video_track());
    ASSERT_TRUE(run(index).tagged);
    EXPECT_EQ(dump_boxes(index), dump_boxes(expected));
    EXPECT_EQ(index, expected);
}

// These malformed tracks are skipped rather than refused, and the later video track is tagged.
TEST(TagMoov, TracksWithoutMediaOrHandlerArePassedOver) {
    const Bytes no_mdia = box("trak", box("tkhd", zeros(84)));
    const Bytes no_hdlr = box("trak", box("mdia", box("mdhd", zeros(24))));
    // A handler box too short to hold its type.
    const Bytes short_hdlr = box("trak", box("mdia", box("hdlr", zeros(6))));
    Bytes index = box("moov", MVHD + no_mdia + no_hdlr + short_hdlr + video_track());
    const Bytes expected =
        box("moov", MVHD + no_mdia + no_hdlr + short_hdlr + video_track(sv3d(), uuid()));
    ASSERT_TRUE(run(index).tagged);
    EXPECT_EQ(index, expected);
}

// Boxes with 64-bit sizes on the path must grow in their 64-bit field too.
TEST(TagMoov, SixtyFourBitSizesOnThePathGrow) {
    const Bytes entry = visual_entry("hvc1", box("hvcC", zeros(23)));
    const Bytes stbl = box64("stbl", test::sample_description(entry));
    const Bytes mdia = box("mdia", test::handler("vide") + box("minf", stbl));
    Bytes index = box64("moov", MVHD + box64("trak", mdia));

    const Bytes entry_after = visual_entry("hvc1", box("hvcC", zeros(23)) + sv3d());
    const Bytes stbl_after = box64("stbl", test::sample_description(entry_after));
    const Bytes mdia_after = box("mdia", test::handler("vide") + box("minf", stbl_after));
    const Bytes expected = box64("moov", MVHD + box64("trak", mdia_after + uuid()));

    ASSERT_TRUE(run(index).tagged);
    EXPECT_EQ(dump_boxes(index), dump_boxes(expected));
    EXPECT_EQ(index, expected);
}

// Every refusal must leave the bytes exactly as they were.
TEST(TagMoov, Refusals) {
    struct Case {
        const char* name;
        Bytes index;
        std::string error;
    } cases[] = {
        {"empty index", {}, MESSAGE_INDEX_DAMAGED},
        {"no readable box", Bytes{0, 0, 0, 4, 'm', 'o', 'o', 'v', 0, 0}, MESSAGE_INDEX_DAMAGED},
        {"video track without stsd",
         box("moov", MVHD + box("trak", box("mdia", test::handler("vide") +
                                                        box("minf", box("stbl", box("stts")))))),
         MESSAGE_NO_SAMPLE_DESCRIPTION},
        {"video track with an empty stsd",
         box("moov", MVHD + track("vide", {})), MESSAGE_NO_SAMPLE_DESCRIPTION},
        {"handler type cut off by the index",
         // The handler box ends the index before its type field.
         box("moov", box("trak", box("mdia", box("hdlr", zeros(8))))), ""},
        {"open-ended sample entry",
         box("moov", MVHD + track("vide", open_box("hvc1", zeros(78)))), MESSAGE_STRUCTURE},
        {"open-ended track",
         [] {
             const Bytes trak = video_track();
             return box("moov", MVHD + open_box("trak", Bytes(trak.begin() + 8, trak.end())));
         }(),
         MESSAGE_STRUCTURE},
        {"open-ended index", open_box("moov", MVHD + video_track()), MESSAGE_STRUCTURE},
    };
    // The "handler type cut off" case expects an empty error with tagged false, so it ends as
    // NoVideoTrack and not as a refusal.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = c.index;
        Tagged result = run(c.index);
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result.tagged);
        EXPECT_EQ(c.index, before);
    }
}

// An index with only audio is a success, not an error, and it is left unchanged.
TEST(TagMoov, NoVideoTrackLeavesTheBytes) {
    Bytes index = box("moov", MVHD + audio_track());
    const Bytes before = index;
    Result<Tagging> result = tag_moov(index);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result.value(), Tagging::NoVideoTrack);
    EXPECT_EQ(index, before);
}

// The path runs from moov down to the sample entry; the offset passed must be the exact start of
// the trak box.
TEST(FindSampleEntry, FollowsTheChain) {
    const Bytes index = box("moov", MVHD + audio_track() + video_track());
    // moov's 8-byte header plus mvhd (108) plus the whole audio track.
    const std::uint64_t video_offset = 8 + MVHD.size() + audio_track().size();
    std::optional<SampleEntryPath> path = find_sample_entry(index, video_offset);
    ASSERT_TRUE(path.has_value());
    std::string types;
    for (const BoxSpan& b : path->boxes) {
        types += std::string(b.type.data(), 4) + " ";
    }
    EXPECT_EQ(types, "moov trak mdia minf stbl stsd hvc1 ");
    EXPECT_EQ(path->trak().offset, video_offset);
    // 117 bytes: 8-byte header, 78 bytes of visual entry fields, then the 31-byte hvcC box.
    EXPECT_EQ(path->entry().size, 8U + 78U + 31U);

    // An offset one past the trak start finds nothing, and so does an empty buffer.
    EXPECT_FALSE(find_sample_entry(index, video_offset + 1).has_value());
    EXPECT_FALSE(find_sample_entry(Bytes{}, 0).has_value());
}

// The moov size is set to 0xfffffe48; adding the 440-byte (0x1b8) uuid gives exactly 2^32, one
// past the largest 32-bit size.
TEST(InsertInBox, ThirtyTwoBitSizeMustNotOverflow) {
    // A path whose stored moov size is near the 32-bit limit, as in a four-gigabyte index.
    Bytes index = box("moov", MVHD + video_track());
    std::optional<SampleEntryPath> path = find_sample_entry(index, 8 + MVHD.size());
    ASSERT_TRUE(path.has_value());
    index[0] = 0xff;
    index[1] = 0xff;
    index[2] = 0xfe;
    index[3] = 0x48;
    const Bytes before = index;
    const Bytes insertion = uuid();

    // Depth 2 grows the first two boxes on the path, moov and trak; the failed insert must leave
    // the buffer untouched.
    Status status = insert_in_box(index, path->trak().end(), insertion, *path, 2);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "A box in the video is too large to tag.");
    EXPECT_EQ(index, before);

    // The sum that lands exactly on the limit still fits.
    index[2] = 0xfe;
    // 0xfffffe47 + 0x1b8 = 0xffffffff, the largest value that still fits.
    index[3] = 0x47;
    EXPECT_TRUE(insert_in_box(index, path->trak().end(), insertion, *path, 2).has_value());
    EXPECT_EQ(index[0], 0xff);
    EXPECT_EQ(index[3], 0xff);
}

// Only moov and trak grow by the 4 bytes (trak 365 to 369, moov 481 to 485), and the bytes land at
// the end of trak, which is also the end of the index.
TEST(InsertInBox, GrowsOnlyTheGivenDepth) {
    Bytes index = box("moov", MVHD + video_track());
    std::optional<SampleEntryPath> path = find_sample_entry(index, 8 + MVHD.size());
    ASSERT_TRUE(path.has_value());
    const Bytes four = {1, 2, 3, 4};
    ASSERT_TRUE(insert_in_box(index, path->trak().end(), four, *path, 2).has_value());
    const std::string head = "moov 485\n  mvhd 108\n  trak 369\n";
    EXPECT_EQ(dump_boxes(index).substr(0, head.size()), head);
    EXPECT_EQ(Bytes(index.end() - 4, index.end()), four);
}

} // namespace
} // namespace rs::spherical
