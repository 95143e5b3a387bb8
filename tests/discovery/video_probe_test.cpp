/*
 * Checks how the encoder's text description of an input becomes a shot record. Small readers pull
 * single facts from a line: the length, a number before a suffix, the frame size and the pixel
 * aspect. shown_size and snap_rate turn these into the displayed size and an exact rate, and
 * clip_frame_count derives the frame total. read_input_description first requires every line to
 * stand in its place and form, so text from file metadata cannot pose as the input's own lines.
 * describe_video combines all of these into a SequenceInfo or a user-facing error.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "discovery/input_description.h"
#include "discovery/support/fixtures.h"
#include "discovery/video_probe.h"

using rs::records::SequenceInfo;

namespace rs::discovery {
namespace {

// Every description without a usable video stream, length or trusted layout ends in this one
// message, compared word for word.
constexpr const char* UNREADABLE = "Couldn't read that video. Is it a normal MP4 or MOV file?";

TEST(ParseDuration, ReadsHoursMinutesSeconds) {
    // Three colon-joined fields are needed, with no space after a colon. Each field takes a sign
    // or an exponent, so "+1:-1:1e1" gives 3600 - 60 + 10, and a fourth field is ignored, so
    // "00:01:02:03" gives 62. The match is case-sensitive and stops at the next "Duration: ", so a
    // malformed first length is never rescued by a later one.
    struct Case {
        std::string text;
        std::optional<double> seconds;
    } cases[] = {
        {"  Duration: 00:01:02.50, start: 0.000000, bitrate: 5 kb/s", 62.5},
        {"Duration: 01:00:00.00, start", 3600.0},
        {"Duration: 00:00:10.00", 10.0},
        {"Duration:  00:00:04.04 , x", 4.04},
        {"Duration: N/A, start: 0.000000", std::nullopt},
        {"Duration: 00:01, start", std::nullopt},
        {"Duration: 00:01:02:03, start", 62.0},
        {"Duration: +1:-1:1e1, x", 3600.0 - 60.0 + 10.0},
        {"Duration: 00:0a:02, x", std::nullopt},
        {"Duration: 00: 01:02, x", std::nullopt},
        {"no length here", std::nullopt},
        {"duration: 00:00:01.00,", std::nullopt},
        // Only the text up to the next "Duration: " counts.
        {"Duration: 00:00Duration: 00:00:07.00,", std::nullopt},
        {"Input #0\n  Duration: 00:00:02.00, start: 0\n  Duration: 00:00:09.00,", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<double> seconds = parse_duration(c.text);
        // Presence is asserted first, so the dereference below runs only when both sides hold a
        // value.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

TEST(NumberBefore, FindsTheFirstReadableItemWithTheSuffix) {
    // A real stream line, where neither the "30k tbn" item nor the trailing "(default)" may
    // disturb the fps and tbr values.
    const std::string line = "Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), "
                             "yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], "
                             "6000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)";
    // An item counts only if it follows ", ", ends exactly in the suffix and its number reads.
    // "abc fps" and "k fps" are passed over for the next item, and a trailing k multiplies by 1000
    // (2.5k gives 2500). Spaces around the item are allowed, but ",25 fps", "25fps", "25 FPS" and
    // "25 fps (default)" give nothing.
    struct Case {
        std::string line;
        const char* suffix;
        std::optional<double> value;
    } cases[] = {
        {line, " fps", 29.97},
        {line, " tbr", 29.97},
        {"Video: x, 1k tbr, 1200k tbn", " tbr", 1000.0},
        {"Video: x, 2.5k fps", " fps", 2500.0},
        {"Video: x, abc fps, 24 fps", " fps", 24.0},
        {"Video: x, k fps, 12 fps", " fps", 12.0},
        {"Video: x,  25 fps  , 30 fps", " fps", 25.0},
        {"Video: x,25 fps", " fps", std::nullopt},
        {"Video: x, 25fps", " fps", std::nullopt},
        {"Video: x, 25 FPS", " fps", std::nullopt},
        {"Video: x, 25 fps (default)", " fps", std::nullopt},
        {"", " fps", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " | " + c.suffix);
        std::optional<double> value = number_before(c.line, c.suffix);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
}

TEST(SizeToken, TakesTheFirstTokenWithBothSidesAtLeast16) {
    // The first lowercase-x token with both sides at least 16 wins, so 8x8 is passed over for
    // 640x480. The token may follow a comma or a parenthesis directly and carry plus signs. A
    // trailing letter, a minus sign, a third side or a capital X rules it out. Each side must fit
    // in 32 bits: 4294967295 is kept, but 4294967296 makes the token skipped.
    struct Case {
        std::string line;
        std::optional<FrameSize> size;
    } cases[] = {
        {"Video: h264 (avc1 / 0x31637661), yuv420p, 1920x1080 [SAR 1:1 DAR 16:9], 25 fps",
         FrameSize{1920, 1080}},
        {"Video: x, 8x8, 640x480", FrameSize{640, 480}},
        {"Video: x, 16x16", FrameSize{16, 16}},
        {"Video: x, 16x15", std::nullopt},
        {"Video: x, 1920X1080", std::nullopt},
        {"Video: x, +320x+240", FrameSize{320, 240}},
        {"Video: x, 4294967295x16", FrameSize{4294967295u, 16}},
        {"Video: x, 4294967296x16, 32x32", FrameSize{32, 32}},
        {"Video: x, 32x32x32, 48x48", FrameSize{48, 48}},
        {"Video: x,640x480", FrameSize{640, 480}},
        {"Video: x (640x480)", FrameSize{640, 480}},
        {"Video: x, 640x480p", std::nullopt},
        {"Video: x, -640x480", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(size_token(c.line), c.size);
    }
}

TEST(PixelAspect, TheContainersAspectOverTheCodecsOrSquare) {
    // A later well-formed "SAR a:b DAR" item overrides the bracketed codec one, so 16:15 gives way
    // to 64:45. A zero side, a missing DAR, a bare "SAR" or a side beyond 32 bits never counts.
    // With no valid item the pixels are square, 1:1.
    struct Case {
        const char* line;
        PixelAspect aspect;
    } cases[] = {
        {"h264 (High), yuv420p(progressive), 720x576 [SAR 16:15 DAR 4:3], 25 fps", {16, 15}},
        // A container that says otherwise (a Matroska display size, an MP4 pixel aspect box).
        {"h264 (High), yuv420p(progressive), 720x576 [SAR 16:15 DAR 4:3], SAR 64:45 DAR 16:9, "
         "25 fps",
         {64, 45}},
        {"h264, yuv420p, 1920x1080 [SAR 1:1 DAR 16:9], 25 fps", {1, 1}},
        {"mpeg2video (Main), yuv420p(tv, top first), 720x480 [SAR 8:9 DAR 4:3], 29.97 fps", {8, 9}},
        {"h264, yuv420p, 320x240, 25 fps", {1, 1}},
        // Only a whole "SAR a:b DAR" item counts, and never an empty side.
        {"h264 (SAR  / 0x20524153), yuv420p, 320x240, 25 fps", {1, 1}},
        {"h264, yuv420p, 320x240 [SAR 0:1 DAR 0:1], 25 fps", {1, 1}},
        {"h264, yuv420p, 320x240 [SAR 4:0 DAR 0:1], 25 fps", {1, 1}},
        {"h264, yuv420p, 320x240 [SAR 4:3], 25 fps", {1, 1}},
        {"h264, yuv420p, 320x240 [SAR 4:3 DAR 16:9], SAR 4294967296:1 DAR 1:1", {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(pixel_aspect(c.line), c.aspect);
    }
}

TEST(ShownSize, StretchesTheSideItsPixelsAreLongerAlong) {
    // Only one side grows. Wide pixels stretch the width: 128*21/16 = 168. Tall pixels stretch the
    // height: 480*9/8 = 540 at 8:9. Halves round up, so 99*3/2 = 148.5 gives 149. An unreduced 2:2
    // changes nothing, and a side past 32 bits saturates at 4294967295.
    struct Case {
        FrameSize stored;
        PixelAspect aspect;
        FrameSize shown;
    } cases[] = {
        {{128, 96}, {21, 16}, {168, 96}},   // 7:4
        {{720, 576}, {16, 15}, {768, 576}}, // PAL 4:3
        {{720, 576}, {64, 45}, {1024, 576}},
        {{1440, 1080}, {4, 3}, {1920, 1080}}, // HDV
        {{720, 480}, {8, 9}, {720, 540}},     // NTSC 4:3: taller, not narrower
        {{720, 480}, {10, 11}, {720, 528}},
        {{100, 75}, {4, 3}, {133, 75}}, // 133.33
        {{99, 75}, {3, 2}, {149, 75}},  // 148.5, the half going up
        {{1920, 1080}, {1, 1}, {1920, 1080}},
        {{1920, 1080}, {2, 2}, {1920, 1080}},
        {{4000000000u, 16}, {3, 1}, {4294967295u, 16}},
        {{16, 16}, {1, 4294967295u}, {16, 4294967295u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.width << "x" << c.stored.height << " at "
                                        << c.aspect.num << ":" << c.aspect.den);
        EXPECT_EQ(shown_size(c.stored, c.aspect), c.shown);
    }
}

TEST(RateSnapping, SnapsToBroadcastRatesWholeNumbersOrThousandths) {
    // Rates near a broadcast rate snap to its 1001 form: 23.98 and 23.976 both give 24000/1001.
    // Rates near a whole number snap to it: 30.005 gives 30 and 999.996 gives 1000. Other rates
    // stay in unreduced thousandths, as 12.5 gives 12500/1000. No rate, a 1k tbr, or a 0 fps
    // beside a 30 tbr all end at 25/1, while 0.004 fps gives 0/1.
    struct Case {
        const char* line;
        FrameRate rate;
    } cases[] = {
        {"Video: x, 23.98 fps", {24000, 1001}},  {"Video: x, 23.976 fps", {24000, 1001}},
        {"Video: x, 24 fps", {24, 1}},           {"Video: x, 25 fps", {25, 1}},
        {"Video: x, 29.97 fps", {30000, 1001}},  {"Video: x, 12.5 fps", {12500, 1000}},
        {"Video: x, 59.94 fps", {60000, 1001}},  {"Video: x, 119.88 fps", {120000, 1001}},
        {"Video: x, 1k tbr", {25, 1}},           {"Video: x, 0.004 fps", {0, 1}},
        {"Video: x, 999.996 fps", {1000, 1}},    {"Video: x, 0 fps, 30 tbr", {25, 1}},
        {"Video: x, 30 tbr", {30, 1}},           {"Video: x", {25, 1}},
        {"Video: x, 14.985 fps", {14985, 1000}}, {"Video: x, 30.005 fps", {30, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(snap_rate(line_rate(c.line)), c.rate);
    }
}

TEST(ClipFrameCount, RoundsAndSaturates) {
    // 62.5 s at 30000/1001 is 1873.13 frames, which rounds to 1873. The count never falls below 1:
    // a zero rate, a zero or negative length and a NaN all give 1. An infinite length saturates at
    // the largest 64-bit count.
    EXPECT_EQ(clip_frame_count({30000, 1001}, 62.5), 1873u);
    EXPECT_EQ(clip_frame_count({25, 1}, 0.0), 1u);
    EXPECT_EQ(clip_frame_count({0, 1}, 10.0), 1u);
    EXPECT_EQ(clip_frame_count({25, 1}, -4.0), 1u);
    EXPECT_EQ(clip_frame_count({25, 1}, 0.1), 3u); // 2.5 rounds away from zero
    EXPECT_EQ(clip_frame_count({25, 1}, 0.5), 13u);
    EXPECT_EQ(clip_frame_count({25, 1}, std::numeric_limits<double>::quiet_NaN()), 1u);
    EXPECT_EQ(clip_frame_count({25, 1}, std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::uint64_t>::max());
}

// A full description as the encoder prints it when no output is named. It holds input metadata, a
// portrait 1080x1920 video stream with a -90 degree display rotation in its side data, and an
// audio stream.
const char* const PHONE_CLIP = R"(Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/v/phone.mov':
  Metadata:
    major_brand     : qt  
  Duration: 00:01:02.50, start: 0.000000, bitrate: 6100 kb/s
  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1080x1920 [SAR 1:1 DAR 9:16], 6000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)
      Metadata:
        handler_name    : VideoHandler
      Side data:
        displaymatrix: rotation of -90.00 degrees
  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)
At least one output file must be specified
)";

TEST(DescribeVideo, FillsAVideoShot) {
    test::TempFolder dir;
    // The description is passed in as text, so only the path's folder, stem and extension come
    // from the file name.
    Result<SequenceInfo> info = describe_video(dir / "phone.mov", PHONE_CLIP);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->dir, dir.path().string());
    EXPECT_EQ(info->prefix, "phone");
    EXPECT_EQ(info->pad, 0u);
    EXPECT_EQ(info->ext, "mov");
    EXPECT_EQ(info->start, 1u);
    // A clip is one cell: start and end are 1 and pad is 0. count holds the frames, round(62.5 *
    // 30000/1001) = 1873.
    EXPECT_EQ(info->end, 1u);
    EXPECT_EQ(info->count, 1873u);
    // The -90 degree rotation turns the stored 1080x1920 into the shown 1920x1080.
    EXPECT_EQ(info->width, 1920u);
    EXPECT_EQ(info->height, 1080u);
    EXPECT_EQ(info->first_frame, (dir / "phone.mov").string());
    // The default output keeps the folder and stem and takes the mp4 extension.
    EXPECT_EQ(info->default_output, (dir / "phone.mp4").string());
    EXPECT_EQ(info->mode.text(), "video");
    EXPECT_EQ(info->files, std::vector<std::string>{(dir / "phone.mov").string()});
    EXPECT_EQ(info->fps_num, 30000u);
    EXPECT_EQ(info->fps_den, 1001u);
    EXPECT_DOUBLE_EQ(info->duration, 62.5);
    EXPECT_TRUE(info->has_audio);
    EXPECT_FALSE(info->size_mismatch);
}

TEST(DescribeVideo, RotationCoverPicturesAndSound) {
    std::string text = PHONE_CLIP;
    std::string turned_180 = text;
    // A half turn keeps the stored width of 1080, while 270 degrees swaps the sides as -90 does.
    turned_180.replace(turned_180.find("-90.00"), 6, "180.00");
    Result<SequenceInfo> upside_down = describe_video("/v/a.mp4", turned_180);
    ASSERT_TRUE(upside_down);
    EXPECT_EQ(upside_down->width, 1080u);

    std::string turned_270 = text;
    turned_270.replace(turned_270.find("-90.00"), 6, "270.00");
    EXPECT_EQ(describe_video("/v/a.mp4", turned_270)->width, 1920u);

    // A stream marked "(attached pic)" is skipped for the next video stream, and CRLF line ends
    // read like LF.
    const char* covered =
        "  Duration: 00:00:10.00, start: 0\r\n"
        "  Stream #0:0: Video: mjpeg (Baseline), yuvj420p, 600x600, 90k tbr (attached pic)\r\n"
        "  Stream #0:1: Video: h264, yuv420p, 320x240, 25 fps\r\n";
    Result<SequenceInfo> cover = describe_video("clip.mkv", covered);
    ASSERT_TRUE(cover) << cover.error();
    EXPECT_EQ(cover->width, 320u);
    EXPECT_EQ(cover->fps_num, 25u);
    EXPECT_EQ(cover->count, 250u);
    EXPECT_FALSE(cover->has_audio);
    // A bare name gets "." as its folder, and the default output is built inside it.
    EXPECT_EQ(cover->dir, ".");
    EXPECT_EQ(cover->default_output, "./clip.mp4");
}

// A clip whose pixels are not square has the size it is shown at, turned as it is shown.
TEST(DescribeVideo, NonSquarePixelsGiveTheShownSize) {
    const std::string head = "  Duration: 00:00:02.00, start: 0\n  Stream #0:0: Video: ";
    struct Case {
        const char* name;
        std::string text;
        FrameSize size;
    } cases[] = {
        {"wide pixels", head + "h264, yuv420p, 128x96 [SAR 21:16 DAR 7:4], 25 fps\n", {168, 96}},
        {"wide pixels, turned",
         head + "h264, yuv420p, 128x96 [SAR 21:16 DAR 7:4], 25 fps\n      Side data:\n"
                "        displaymatrix: rotation of -90.00 degrees\n",
         {96, 168}},
        {"the container's aspect",
         head + "h264, yuv420p, 720x576 [SAR 16:15 DAR 4:3], SAR 64:45 DAR 16:9, 25 fps\n",
         {1024, 576}},
        {"tall pixels",
         head + "mpeg2video, yuv420p, 720x480 [SAR 8:9 DAR 4:3], 25 fps\n",
         {720, 540}},
        {"square pixels", head + "h264, yuv420p, 640x480 [SAR 1:1 DAR 4:3], 25 fps\n", {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<SequenceInfo> info = describe_video("/v/x.mp4", c.text);
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ((FrameSize{info->width, info->height}), c.size);
    }
}

TEST(DescribeVideo, UnreadableDescriptions) {
    // Refused cases: only audio, only a cover picture, a first video stream whose 8x8 size fails
    // even though a later stream would read, a length of N/A, and empty text.
    const char* cases[] = {
        "  Duration: 00:00:10.00, start: 0\n  Stream #0:0: Audio: mp3, 44100 Hz\n",
        "  Duration: 00:00:10.00, start: 0\n  Stream #0:0: Video: mjpeg, 600x600 (attached pic)\n",
        "  Duration: 00:00:10.00, start: 0\n  Stream #0:0: Video: h264, 8x8, 25 fps\n"
        "  Stream #0:1: Video: h264, 640x480, 25 fps\n",
        "  Duration: N/A, start: 0\n  Stream #0:0: Video: h264, 640x480, 25 fps\n",
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describe_video("/v/x.mp4", text).error(), UNREADABLE);
    }
}

TEST(DescribeVideo, NamesWithoutOrWithSeveralExtensions) {
    const char* text = "  Duration: 00:00:01.00,\n  Stream #0:0: Video: h264, 64x64, 25 fps\n";
    // The extension is what follows the last dot. A name that begins with its only dot is all
    // prefix, so "/v/.mp4" has no extension.
    Result<SequenceInfo> several = describe_video("/v/trip.final.mp4", text);
    EXPECT_EQ(several->prefix, "trip.final");
    EXPECT_EQ(several->ext, "mp4");
    Result<SequenceInfo> hidden = describe_video("/v/.mp4", text);
    EXPECT_EQ(hidden->prefix, ".mp4");
    EXPECT_EQ(hidden->ext, "");
    Result<SequenceInfo> bare = describe_video("/v/clip", text);
    EXPECT_EQ(bare->prefix, "clip");
    EXPECT_EQ(bare->ext, "");
}

// A description whose metadata says other things than the streams do: only the streams count.
TEST(DescribeVideo, MetadataTextCannotPassForTheClipsOwnLines) {
    // Values in both Metadata blocks hold text shaped like a length, a stream, a rotation, side
    // data and an audio stream, and none of it may be read.
    const char* spoofed = R"(Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/v/liar.mp4':
  Metadata:
    title           : Duration: 10:00:00.00, start: 0.000000, bitrate: 1 kb/s
                    :   Stream #0:0: Video: h264, yuv420p, 7680x4320, 1 fps
                    : Audio: aac rotation of 90
    comment         :   Duration: 09:00:00.00, start: 0.000000
  Duration: 00:00:02.00, start: 0.000000, bitrate: 30 kb/s
  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 64x48, 25 fps, 25 tbr, 12800 tbn (default)
      Metadata:
        handler_name    : VideoHandler
        title           : x
                        :       Side data:
                        :         displaymatrix: rotation of 90.00 degrees
                        :   Stream #0:1: Audio: aac, 48000 Hz, stereo
At least one output file must be specified
)";
    Result<SequenceInfo> info = describe_video("/v/liar.mp4", spoofed);
    ASSERT_TRUE(info) << info.error();
    // Size, rate, length and frame count come from the real lines alone; 2 s at 25/1 gives 50
    // frames.
    EXPECT_EQ(info->width, 64u);
    EXPECT_EQ(info->height, 48u);
    EXPECT_EQ(info->fps_num, 25u);
    EXPECT_EQ(info->fps_den, 1u);
    EXPECT_DOUBLE_EQ(info->duration, 2.0);
    EXPECT_EQ(info->count, 50u);
    // The only audio stream stands inside a metadata value, so no sound is reported.
    EXPECT_FALSE(info->has_audio);
}

TEST(ReadInputDescription, KeepsTheInputsOwnLinesAndTheirSideData) {
    // duration_line loses its leading spaces, each stream line keeps its indent, and side data
    // entries are stored trimmed under their own stream.
    std::optional<InputDescription> input = read_input_description(PHONE_CLIP);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->duration_line, "Duration: 00:01:02.50, start: 0.000000, bitrate: 6100 kb/s");
    ASSERT_EQ(input->streams.size(), 2u);
    EXPECT_EQ(input->streams[0].line.substr(0, 30), "  Stream #0:0[0x1](und): Video");
    EXPECT_EQ(input->streams[0].side_data,
              std::vector<std::string>{"displaymatrix: rotation of -90.00 degrees"});
    EXPECT_EQ(input->streams[1].line.substr(0, 30), "  Stream #0:1[0x2](und): Audio");
    EXPECT_TRUE(input->streams[1].side_data.empty());
}

// A metadata key may hold a line break, and then its text stands on a line of its own: a second
// length or a stream out of turn shows the description is not to be trusted.
TEST(ReadInputDescription, TextPosingAsTheInputsOwnLinesGivesNothing) {
    const std::string head = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/v/x.mp4':\n  Metadata:\n"
                             "    major_brand     : isom\n";
    const std::string genuine = "  Duration: 00:00:01.00, start: 0.000000, bitrate: 27 kb/s\n"
                                "  Stream #0:0[0x1](und): Video: h264, yuv420p, 64x48, 25 fps\n"
                                "  Stream #0:1[0x2](und): Audio: aac, 48000 Hz, stereo\n";
    // A second length anywhere, a stream before the length, a repeated or skipped stream number,
    // or a stream with no number makes the whole description untrusted, giving nullopt.
    struct Case {
        const char* name;
        std::string text;
        bool trusted;
    } cases[] = {
        {"genuine", head + genuine, true},
        {"a second length before the real one",
         head + "    x\n  Duration: 09:00:00.00, start: 0.0\ny: v\n" + genuine, false},
        {"a second length after the streams", head + genuine + "  Duration: 09:00:00.00, x\n",
         false},
        {"a stream before the real first one",
         head + "  Stream #0:0: Video: h264, 7680x4320, 1 fps\n" + genuine, false},
        {"a stream number given twice",
         head + genuine + "  Stream #0:1: Video: h264, 7680x4320, 1 fps\n", false},
        {"a stream number skipped",
         head + "  Duration: 00:00:01.00, start: 0\n  Stream #0:1: Video: h264, 64x48\n", false},
        {"no stream number", head + "  Duration: 00:00:01.00, x\n  Stream #0: Video: h264\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_input_description(c.text).has_value(), c.trusted);
    }
    // describe_video turns an untrusted description into the same unreadable message.
    EXPECT_EQ(describe_video("/v/x.mp4", cases[1].text).error(), UNREADABLE);
}

// Text the file supplies unescaped (a metadata key, a stream's language, the file name) can hold
// line breaks and pose as the input's own lines. Every line must stand in its place and form.
TEST(ReadInputDescription, EveryLineStandsInItsPlaceAndForm) {
    // A bracketed log line before the input head is allowed. Every trusted case must report this
    // head's length line.
    const std::string head = "[matroska,webm @ 0x5555] Unknown entry 0x1234\n"
                             "Input #0, matroska,webm, from '/v/x.mkv':\n"
                             "  Metadata:\n    ENCODER         : Lavf61.7.103\n"
                             "  Duration: 00:00:02.00, start: 0.000000, bitrate: 31 kb/s\n";
    const std::string audio = "  Stream #0:0: Audio: vorbis, 44100 Hz, mono, fltp\n";
    const std::string audio_tags = "      Metadata:\n        ENCODER         : Lavc libvorbis\n"
                                   "        DURATION        : 00:00:02.003000000\n";
    const std::string end = "At least one output file must be specified\n";
    const std::string posing = "  Stream #0:1: Video: h264, yuv420p, 1920x1080, 25 fps";
    // A language in parentheses may hold no "(", no ":" and no line break, though "[0x1](en-US)"
    // passes. A continuation whose colon stands under the entries' own colons stays a value, so
    // stream text inside it is inert. A continuation with its colon in another column refuses the
    // text.
    struct Case {
        const char* name;
        // Side data must sit at the stream's indent and after its metadata. Chapters come before
        // the streams. A quoted file name may span lines holding stream text but not a length. Any
        // input-level block, indented line, unknown line, second input or second head out of place
        // refuses everything.
        std::string text;
        std::size_t streams; // 0: not to be trusted
    } cases[] = {
        {"genuine", head + audio + audio_tags + end, 1},
        {"a stream tag's name cut by a line break",
         head + audio + "      Metadata:\n        X\n" + posing + ": v\n" +
             "        ENCODER         : Lavc libvorbis\n" + end,
         0},
        {"a language that runs into the type",
         head +
             "  Stream #0:0(eng): Video: h264, yuv420p, 1920x1080, 25 fps): Audio: vorbis, "
             "44100 Hz, mono, fltp\n" +
             end,
         0},
        {"a language cut by a line break",
         head + "  Stream #0:0(eng\n" + posing + "): Audio: vorbis, 44100 Hz, mono, fltp\n" + end,
         0},
        {"a language holding a parenthesis",
         head + "  Stream #0:0(e(n): Audio: vorbis, 44100 Hz\n" + end, 0},
        {"a language holding a colon", head + "  Stream #0:0(e:n): Audio: vorbis, 44100 Hz\n" + end,
         0},
        {"languages of both kinds", head + "  Stream #0:0[0x1](en-US): Audio: aac\n" + end, 1},
        {"a key beginning with spaces",
         head + audio + "      Metadata:\n           note           : v\n" + end, 1},
        {"an entry deeper than its place", head + audio + "      Metadata:\n         x: v\n" + end,
         0},
        {"a continuation out of its place",
         head + audio + audio_tags + "                    : v\n" + end, 0},
        {"side data deeper than its place",
         head + audio + "      Side data:\n          replaygain: x\n" + end, 0},
        {"side data before metadata",
         head + audio + "      Side data:\n        replaygain: x\n" + audio_tags + end, 0},
        {"a block of the input's own after the streams",
         head + audio + "  Metadata:\n    title           : x\n" + end, 0},
        {"indented text after the description", head + audio + end + posing + "\n", 0},
        {"an unknown line of the input's own", head + "  Program 1 x\n" + audio + end, 0},
        {"a stream in another input", head + audio + "  Stream #0:1 #1: Video: x\n" + end, 0},
        {"values over several lines stay values",
         head + audio + "      Metadata:\n        title           : x\n" +
             "                        : " + posing + "\n" + end,
         1},
        {"chapters with titles",
         "Input #0, matroska,webm, from '/v/x.mkv':\n"
         "  Duration: 00:00:02.00, start: 0.000000, bitrate: 31 kb/s\n  Chapters:\n"
         "    Chapter #0:0: start 0.000000, end 1.000000\n      Metadata:\n"
         "        title           : one\n                        : " +
             posing + "\n    Chapter #0:1: start 1.000000, end 2.000000\n" + audio + end,
         1},
        {"a chapter after the streams",
         head + audio + "    Chapter #0:0: start 0.000000, end 1.000000\n" + end, 0},
        {"a file name over several lines",
         "Input #0, matroska,webm, from '/v/x\n" + posing + "\n  Stream #0:0: Video\n.mkv':\n" +
             "  Duration: 00:00:02.00, start: 0.000000, bitrate: 31 kb/s\n" + audio + end,
         1},
        {"a file name posing as the length",
         "Input #0, matroska,webm, from '/v/x\n  Duration: 10:00:00.00, start: 0\n" + posing +
             "\n.mkv':\n" + head.substr(head.find("  Metadata:")) + audio + end,
         0},
        {"a second head", head + audio + head + audio + end, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<InputDescription> input = read_input_description(c.text);
        // Presence must match. Trusted cases then check the stream count, that the first stream is
        // the audio one, and the single length line.
        ASSERT_EQ(input.has_value(), c.streams != 0);
        if (input) {
            ASSERT_EQ(input->streams.size(), c.streams);
            EXPECT_EQ(input->streams[0].type, "Audio");
            EXPECT_EQ(input->duration_line,
                      "Duration: 00:00:02.00, start: 0.000000, bitrate: 31 kb/s");
        }
    }
}

TEST(ReadInputDescription, StreamTypeAndDetails) {
    // type is the word before ": ", and details is everything after it, including "(default)".
    std::optional<InputDescription> input = read_input_description(PHONE_CLIP);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->streams.size(), 2u);
    EXPECT_EQ(input->streams[0].type, "Video");
    EXPECT_EQ(input->streams[0].details,
              "h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1080x1920 [SAR "
              "1:1 DAR 9:16], 6000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)");
    EXPECT_EQ(input->streams[1].type, "Audio");
    EXPECT_EQ(input->streams[1].details,
              "aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)");
}

// Sizes and rates are read only where the encoder's own words stand, after the stream's type.
TEST(DescribeVideo, ALanguageTagCannotGiveTheSizeOrRate) {
    // A size and rates sit where a language belongs and must be ignored. The size comes from the
    // details, and with no rate there the result is 25.
    const char* text = "  Duration: 00:00:02.00, start: 0\n"
                       "  Stream #0:0(8000x8000, 1 fps, 1 tbr): Video: h264, yuv420p, 64x48\n";
    Result<SequenceInfo> info = describe_video("/v/x.mkv", text);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->width, 64u);
    EXPECT_EQ(info->height, 48u);
    EXPECT_EQ(info->fps_num, 25u);
}

TEST(DescribeVideo, RefusedFormatIsNamed) {
    // When the whitelist refuses the format, the error names the accepted kinds instead of the
    // generic message.
    const char* refused = "[dash @ 0x55] Format not on whitelist 'mov,mp4,matroska,webm,avi'\n"
                          "[in#0 @ 0x55] Error opening input: Invalid argument\n"
                          "Error opening input file /v/evil.mp4.\n"
                          "Error opening input files: Invalid argument\n";
    EXPECT_EQ(describe_video("/v/evil.mp4", refused).error(),
              "That file isn't an MP4, MOV, MKV, WEBM or AVI video.");
}

} // namespace
} // namespace rs::discovery
