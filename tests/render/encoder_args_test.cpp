/*
 * Checks how build_encoder_args turns RenderOptions and PreparedInputs into an encoder command
 * line and a filter-graph text, and how cell_frame_count counts each shot's frames. Small builders
 * make sequence, slideshow and clip shots and a 1920×1080 options record, and build supplies a
 * fixed graph path and partial output path. Whole-command checks compare argument lists line by
 * line through lines and split_spaces. Narrower checks read one flag's value with value_after or
 * cut the graph into its top-level chains with graph_parts. The macros hold the limit arguments
 * that stand before each input, and their word counts drive the index arithmetic used when
 * arguments are sliced by position.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/encoder_args.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;
using rs::records::ShotMode;

namespace rs::render {
namespace {

using ::testing::Contains;
using ::testing::Not;

// What stands before each input: the file protocol and the formats of the input's kind, and for
// pictures, no turning by the encoder.
#define PICTURE_LIMITS                                                                             \
    "-protocol_whitelist file -format_whitelist image2,png_pipe,jpeg_pipe,tiff_pipe "              \
    "-noautorotate "
// Clip inputs get four limit arguments, one fewer than pictures, because -noautorotate is left
// out; that count places a clip's -i at index 11 in a one-clip run.
#define CLIP_LIMITS "-protocol_whitelist file -format_whitelist mov,mp4,matroska,webm,avi "
// Gap lists and slideshow classes are read through the concat format, so concat leads this
// whitelist; like PICTURE_LIMITS it is five arguments ending in -noautorotate.
#define LIST_LIMITS                                                                                \
    "-protocol_whitelist file -format_whitelist concat,image2,png_pipe,jpeg_pipe,tiff_pipe "       \
    "-noautorotate "
// Soundtrack inputs get four limit arguments and no -noautorotate.
#define SOUND_LIMITS "-protocol_whitelist file -format_whitelist wav,mp3,mov,mp4,aac,aiff,flac,ogg "

// One argument per line, so a failing comparison shows a line diff instead of one long text.
std::string lines(const std::vector<std::string>& args) {
    // Each argument ends in a line feed, so an empty argument still shows as a blank line, and two
    // lists compare equal only when their counts also match.
    std::string text;
    for (const auto& arg : args) {
        text += arg + "\n";
    }
    return text;
}

// Splits on any whitespace and drops empty words, so an expected command written this way cannot
// hold an empty or spaced argument; where one is needed it is inserted by hand, as the gap-list
// check does with emplace_back.
std::vector<std::string> split_spaces(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Splits only at ";\n", the separator between top-level chains; a ";" with no line feed after it,
// as between the picture classes of one shot, stays inside a part, so a multi-class shot is still
// one part. The last part runs to the end of the text, and a graph with no separator yields a
// single part.
std::vector<std::string> graph_parts(const std::string& graph) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = graph.find(";\n", from);
        if (at == std::string::npos) {
            parts.push_back(graph.substr(from));
            return parts;
        }
        parts.push_back(graph.substr(from, at - from));
        from = at + 2;
    }
}

// The count is computed in unsigned 64-bit arithmetic, so an end below start wraps: 5..4 gives 0
// and 5..3 gives 2^64-1, cases the frame-count table relies on.
SequenceInfo sequence(std::string dir, std::string prefix, std::uint64_t pad, std::string ext,
                      std::uint64_t start, std::uint64_t end) {
    SequenceInfo shot;
    shot.mode = ShotKind::Sequence;
    shot.dir = std::move(dir);
    shot.prefix = std::move(prefix);
    shot.pad = pad;
    shot.ext = std::move(ext);
    shot.start = start;
    shot.end = end;
    shot.count = end - start + 1;
    return shot;
}

// A slideshow of count pictures, each held hold seconds, with a fixed folder and extension and an
// empty prefix; its inputs come from PreparedInputs::picture_classes, and with none it gets one
// concat input with an empty path.
SequenceInfo slideshow(std::uint64_t count, double hold) {
    SequenceInfo shot;
    shot.mode = ShotKind::Slideshow;
    shot.dir = "/pics";
    shot.ext = "jpg";
    shot.start = 1;
    shot.end = count;
    shot.count = count;
    shot.hold = hold;
    return shot;
}

// A single-file clip whose own rate is fps_num/fps_den and whose length is duration seconds; start
// and end are both 1.
SequenceInfo clip(std::string file, std::uint32_t fps_num, std::uint32_t fps_den, double duration,
                  bool has_audio) {
    SequenceInfo shot;
    shot.mode = ShotKind::Video;
    shot.dir = "/clips";
    shot.ext = "mp4";
    shot.start = 1;
    shot.end = 1;
    shot.files = {std::move(file)};
    shot.fps_num = fps_num;
    shot.fps_den = fps_den;
    shot.duration = duration;
    shot.has_audio = has_audio;
    return shot;
}

// Settings every case shares, crf 20, a 1920×1080 output and a fixed output path; cases override
// single fields afterwards.
RenderOptions options_with(std::vector<SequenceInfo> cells, std::uint32_t fps_num,
                           std::uint32_t fps_den) {
    RenderOptions options;
    options.cells = std::move(cells);
    options.fps_num = fps_num;
    options.fps_den = fps_den;
    options.crf = 20;
    options.out_width = 1920;
    options.out_height = 1080;
    options.output = "/out/video.mp4";
    return options;
}

// The graph path the command names after -/filter_complex; the graph text itself comes back in
// EncoderRun::graph.
const std::filesystem::path GRAPH = "/tmp/rlsmith-4242-render/graph.txt";

// Fixes the graph path and a .partial output, so cases that only inspect one flag or the graph
// need not repeat them.
EncoderRun build(const RenderOptions& options, const PreparedInputs& prepared = {}) {
    return build_encoder_args(options, prepared, GRAPH, "/out/video.mp4.partial");
}

TEST(EncoderArgsExamples, PngSequenceWithoutSound) {
    RenderOptions options =
        options_with({sequence("/shots/intro", "shot_", 4, "png", 1, 48)}, 24, 1);
    options.crf = 18;
    options.retime = true;
    options.output = "/out/intro.mp4";

    // The output path in options does not appear in the command; the encoder writes to the partial
    // path passed here, which is the last argument.
    EncoderRun run = build_encoder_args(options, {}, GRAPH, "/out/intro.mp4.partial");

    const std::vector<std::string> expected = split_spaces(
        "-hide_banner -loglevel error -nostats -progress pipe:1 -y " PICTURE_LIMITS
        "-framerate 24/1 -pattern_type sequence -start_number 1 -reinit_filter 0 -i "
        "/shots/intro/shot_%04d.png "
        "-/filter_complex /tmp/rlsmith-4242-render/graph.txt -map [vc] -c:v libx264 -preset medium "
        "-crf 18 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
        "-movflags +faststart -fps_mode cfr -r 24/1 -frames:v 48 -f mp4 /out/intro.mp4.partial");
    // 51 = 7 head arguments + 5 picture limits + 10 pattern-input arguments + 4 graph arguments +
    // 20 video-encoder arguments + 5 tail arguments (-frames:v, count, -f, mp4, path).
    ASSERT_EQ(expected.size(), 51U);
    EXPECT_EQ(lines(run.args), lines(expected));
    // The chain sets fps first, fits the PNG inside 1920:1080, pads it with black frame by frame,
    // blends it to rgb24, converts it to bt709 TV range, adds four cloned frames and trims back to
    // exactly 48.
    EXPECT_EQ(run.graph,
              "[0:v:0]fps=24/1,scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos+"
              "accurate_rnd+full_chroma_int:alphablend=uniform_color,format=rgb24|rgba,pad=1920:"
              "1080:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame,scale=alphablend=uniform_color,"
              "format=rgb24,scale=flags=accurate_rnd+full_chroma_int:out_color_matrix=bt709:out_"
              "range=tv,setsar=1,format=yuv420p,tpad=stop=4:stop_mode=clone,trim=end_frame=48,"
              "setpts=PTS-STARTPTS[v0];\n"
              "[v0]concat=n=1:v=1:a=0[vcat];\n"
              "[vcat]setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
              "range=tv[vc]");
}

TEST(EncoderArgsExamples, SlideshowAndClipWithSound) {
    // Three pictures of 2.5 s make 7.5 s; at 30000/1001 that is 7.5 × 30000/1001 ≈ 224.78, rounded
    // to 225 frames.
    SequenceInfo pictures = slideshow(3, 2.5);
    // With retime off the clip keeps its own 25 frames a second, so 4 s gives 100 frames, and 225
    // + 100 = 325 is the -frames:v value.
    SequenceInfo beach = clip("/clips/beach.mp4", 25, 1, 4.0, true);
    RenderOptions options = options_with({pictures, beach}, 30000, 1001);
    options.crf = 20;
    options.retime = false;
    PreparedInputs prepared;
    // One picture class for shot 0, so the slideshow is read through that list instead of an empty
    // input.
    prepared.picture_classes[0] = {{"/tmp/rlsmith-4242-render/pictures0-0.txt"}};

    EncoderRun run = build_encoder_args(options, prepared, GRAPH, "/out/trip.mp4.partial");

    const std::vector<std::string> expected = split_spaces(
        "-hide_banner -loglevel error -nostats -progress pipe:1 -y " LIST_LIMITS
        "-f concat -safe 0 -reinit_filter 0 -i "
        "/tmp/rlsmith-4242-render/pictures0-0.txt " CLIP_LIMITS
        "-i /clips/beach.mp4 -/filter_complex "
        "/tmp/rlsmith-4242-render/graph.txt -map [vc] -map [ac] -c:a aac -b:a 192k -ar 48000 "
        "-ac 2 -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p -colorspace bt709 "
        "-color_primaries bt709 -color_trc bt709 -movflags +faststart -fps_mode cfr -r "
        "30000/1001 -frames:v 325 -f mp4 /out/trip.mp4.partial");
    // 65 = 7 head + 5 list limits + 8 concat-input arguments + 4 clip limits + 2 for -i and path +
    // 4 graph + 10 sound + 20 video + 5 tail.
    ASSERT_EQ(expected.size(), 65U);
    EXPECT_EQ(lines(run.args), lines(expected));
    // input_shots maps each -i, in order, to the shot it feeds: the list to shot 0 and the clip to
    // shot 1.
    EXPECT_EQ(run.input_shots, (std::vector<std::size_t>{0, 1}));
    // The silent slideshow gets silence as long as its video, 225 × 1001/30000 = 7.5075 s. The
    // clip's sound is padded and trimmed to its 100 frames at the output rate, 100 × 1001/30000 ≈
    // 3.336667 s, so every sound part matches its picture part before concat.
    EXPECT_EQ(run.graph,
              "[0:v:0]scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos+accurate_"
              "rnd+full_chroma_int:alphablend=uniform_color,format=rgb24|rgba,pad=1920:1080:(ow-iw)"
              "/2:(oh-ih)/2:color=black:eval=frame,scale=alphablend=uniform_color,format=rgb24,"
              "scale=flags=lanczos+accurate_rnd+full_chroma_int:out_color_matrix=bt709:out_range="
              "tv,setsar=1,format=yuv420p,fps=30000/1001,tpad=stop=4:stop_mode=clone,trim=end_"
              "frame=225,setpts=PTS-STARTPTS[v0];\n"
              "anullsrc=r=48000:cl=stereo,atrim=end=7.507500,asetpts=PTS-STARTPTS[a0];\n"
              "[1:v:0]setpts=STARTPTS+N/(30000/1001*TB),fps=30000/1001:start_time=0,scale=w='min("
              "1920,round(1080*dar))':h='min(1080,round(1920/dar))':flags=lanczos+accurate_rnd+"
              "full_chroma_int:out_color_matrix=bt709:out_range=tv,pad=1920:1080:(ow-iw)/2:(oh-ih)"
              "/2:color=black,setsar=1,format=yuv420p,tpad=stop=-1:stop_mode=clone,trim=end_frame="
              "100,setpts=PTS-STARTPTS[v1];\n"
              "[1:a:0]aresample=48000:async=1:first_pts=0,aformat=sample_fmts=fltp:channel_"
              "layouts=stereo,apad=whole_dur=3.336667,atrim=end=3.336667,asetpts=PTS-STARTPTS[a1]"
              ";\n"
              "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vcat][ac];\n"
              "[vcat]setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
              "range=tv[vc]");
}

TEST(EncoderArgsExamples, SphericalJpegSequenceWithGapsAndSoundtrack) {
    // Frames 100..219 are 120 frames; at 25/1 that is 4.8 s, the length the soundtrack is trimmed
    // and padded to.
    SequenceInfo shot = sequence("/shots/pano", "pano_", 4, "jpg", 100, 219);
    RenderOptions options = options_with({shot}, 25, 1);
    options.out_width = 3840;
    options.out_height = 1920;
    options.crf = 23;
    options.retime = true;
    // Spherical output selects libx265 with -tag:v hvc1, adds 3 to crf so 23 becomes 26, drops
    // -movflags, and makes the graph stretch instead of pad.
    options.spherical = true;
    options.audio = "/music/theme.mp3";
    PreparedInputs prepared;
    // The gap list replaces shot 0's numbered pattern, so the shot is read as a concat list.
    prepared.gap_lists[0] = "/tmp/rlsmith-4242-render/gaps0.txt";

    EncoderRun run = build_encoder_args(options, prepared, GRAPH, "/pano/pano_360.mp4.partial");

    const std::vector<std::string> expected = split_spaces(
        "-hide_banner -loglevel error -nostats -progress pipe:1 -y " LIST_LIMITS "-f "
        "concat -safe 0 -reinit_filter 0 -i "
        "/tmp/rlsmith-4242-render/gaps0.txt " SOUND_LIMITS "-i /music/theme.mp3 "
        "-/filter_complex /tmp/rlsmith-4242-render/graph.txt -map [vc] -map [ac] -c:a aac -b:a "
        "192k -ar 48000 -ac 2 -c:v libx265 -preset medium -crf 26 -tag:v hvc1 -pix_fmt yuv420p "
        "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -fps_mode cfr -r 25/1 "
        "-frames:v 120 -f mp4 /pano/pano_360.mp4.partial");
    // Same count as the clip case: the soundtrack's 4 limits and -i take the place of the clip's,
    // and the gap list's concat input takes the place of the slideshow list.
    ASSERT_EQ(expected.size(), 65U);
    EXPECT_EQ(lines(run.args), lines(expected));
    // JPEG frames are read unturned and keep no orientation for players to turn them by.
    EXPECT_EQ(run.graph,
              "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=25/"
              "1,scale=3840:1920:flags=lanczos+accurate_rnd+full_chroma_int:out_"
              "color_matrix=bt709:out_range=tv,setsar=1,format=yuv420p,tpad=stop=4:stop_mode="
              "clone,trim=end_frame=120,setpts=PTS-STARTPTS[v0];\n"
              "[v0]concat=n=1:v=1:a=0[vcat];\n"
              "[vcat]setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
              "range=tv[vc];\n"
              "[1:a:0]atrim=end=4.800000,apad=whole_dur=4.800000[ac]");
}

// One row of the frame-count table: the shot, the output rate, whether clips are retimed to it,
// and the count cell_frame_count must return.
struct FrameCase {
    const char* name;
    SequenceInfo shot;
    std::uint32_t fps_num;
    std::uint32_t fps_den;
    bool retime;
    std::uint64_t frames;
};

TEST(CellFrameCount, FollowsTheKindOfShot) {
    // 2^64-1, the value both wrapped sequence counts and saturated clip counts are expected to
    // reach.
    constexpr std::uint64_t MAX = 18446744073709551615ULL;
    // Worked rows: 5 × 0.5 s at 1/1 is 2.5 frames and 1 × 0.5 s at 3/1 is 1.5, both rounded away
    // from zero to 3 and 2; 0.01 s at 25/1 is 0.25 frames but never below 1. A 4 s clip is 100
    // frames at its own 25/1, and 4 × 29.97 ≈ 119.88 → 120 when retimed or when a zero in its own
    // rate leaves the 30/1 output rate to count by.
    const FrameCase cases[] = {
        {"sequence 1..48", sequence("/s", "f", 4, "png", 1, 48), 24, 1, false, 48},
        {"one-frame sequence", sequence("/s", "f", 4, "png", 7, 7), 24, 1, false, 1},
        {"sequence ignores the rate", sequence("/s", "f", 4, "png", 1, 48), 60, 1, false, 48},
        {"end one below start", sequence("/s", "f", 4, "png", 5, 4), 24, 1, false, 1},
        {"end far below start wraps", sequence("/s", "f", 4, "png", 5, 3), 24, 1, false, MAX},
        {"slideshow 3 x 2.5 s", slideshow(3, 2.5), 30000, 1001, false, 225},
        {"slideshow under half a frame", slideshow(1, 0.01), 25, 1, false, 1},
        {"slideshow 2.5 frames rounds away from zero", slideshow(5, 0.5), 1, 1, false, 3},
        {"slideshow 1.5 frames rounds away from zero", slideshow(1, 0.5), 3, 1, false, 2},
        {"clip at its own rate", clip("/c.mp4", 25, 1, 4.0, false), 30000, 1001, false, 100},
        {"clip re-timed", clip("/c.mp4", 25, 1, 4.0, false), 30000, 1001, true, 120},
        {"clip without a rate", clip("/c.mp4", 25, 0, 4.0, false), 30, 1, false, 120},
        {"clip with rate 0/1", clip("/c.mp4", 0, 1, 4.0, false), 30, 1, false, 120},
        {"clip of zero length", clip("/c.mp4", 25, 1, 0.0, false), 30, 1, false, 1},
        {"clip of negative length", clip("/c.mp4", 25, 1, -3.0, false), 30, 1, false, 1},
        {"clip 2997/100 keeps its own rate", clip("/c.mp4", 2997, 100, 10.0, false), 30000, 1001,
         false, 300},
        {"clip of huge length saturates", clip("/c.mp4", 25, 1, 1e300, false), 25, 1, false, MAX},
        {"clip of not-a-number length", clip("/c.mp4", 25, 1, std::nan(""), false), 25, 1, false,
         1},
        {"mode Video is a sequence",
         [] {
             // A clip whose mode is rebuilt from the text "Video" is expected to count like a
             // sequence from 1 to 1, one frame, not the 100 its 4 s would give.
             SequenceInfo s = clip("/c.mp4", 25, 1, 4.0, false);
             s.mode = ShotMode::from_text("Video");
             return s;
         }(),
         25, 1, false, 1},
    };
    // Zero, negative and not-a-number clip lengths all give 1, a length past 64 bits gives MAX
    // instead of wrapping, and a sequence's count ignores the output rate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({c.shot}, c.fps_num, c.fps_den);
        options.retime = c.retime;
        // Each row gets its own options because the count depends on the output rate and the
        // retime flag held there.
        EXPECT_EQ(cell_frame_count(options, c.shot), c.frames);
    }
}

TEST(CellFrameCount, LargestDoubleBelowTwoToTheSixtyFourIsKept) {
    // 2^64 - 2048 is the largest double below 2^64 and still fits.
    SequenceInfo shot = clip("/c.mp4", 1, 1, 18446744073709549568.0, false);
    RenderOptions options = options_with({shot}, 1, 1);
    // One frame a second makes the count equal the length; this bound must not be taken for
    // overflow, while 1e300 in the table saturates to MAX.
    EXPECT_EQ(cell_frame_count(options, shot), 18446744073709549568ULL);
}

// The argument following `flag`, or "" when the flag is absent.
std::string value_after(const std::vector<std::string>& args, const std::string& flag) {
    // i + 1 < size keeps the following argument in range, so a flag in last place counts as
    // absent. An empty result cannot tell an absent flag from an empty argument, which is why the
    // empty-clip-path case checks positions instead.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == flag) {
            return args[i + 1];
        }
    }
    return "";
}

TEST(EncoderArgs, SlideshowWithoutListsNamesNone) {
    EncoderRun run = build(options_with({slideshow(2, 1.0)}, 25, 1));
    // With no picture classes the slideshow still gets a concat input whose -i is followed by an
    // empty argument, and no -framerate, since it is not read as a pattern.
    EXPECT_EQ(value_after(run.args, "-f"), "concat");
    EXPECT_EQ(value_after(run.args, "-i"), "");
    EXPECT_EQ(value_after(run.args, "-framerate"), "");
}

TEST(EncoderArgs, PercentSignsInPatternsAreDoubled) {
    // Only the folder and the prefix have '%' doubled; the extension is appended as given ("p%g"
    // stays), a trailing slash on the folder is not repeated, an empty folder leaves a bare
    // pattern, and pad 1 gives %01d.
    struct Case {
        const char* name;
        SequenceInfo shot;
        std::string pattern;
    } cases[] = {
        {"prefix", sequence("/shots", "50%_", 4, "png", 1, 3), "/shots/50%%_%04d.png"},
        {"ext kept", sequence("/shots", "a", 2, "p%g", 1, 3), "/shots/a%02d.p%g"},
        {"folder", sequence("/100% done", "f", 3, "jpg", 1, 3), "/100%% done/f%03d.jpg"},
        {"folder with slash", sequence("/shots/", "f", 3, "jpg", 1, 3), "/shots/f%03d.jpg"},
        {"empty folder", sequence("", "f", 3, "jpg", 1, 3), "f%03d.jpg"},
        {"ext case kept", sequence("/s", "f", 1, "PNG", 9, 12), "/s/f%01d.PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderRun run = build(options_with({c.shot}, 25, 1));
        EXPECT_EQ(value_after(run.args, "-i"), c.pattern);
    }

    // A list is read by its name, which no pattern reader sees.
    PreparedInputs prepared;
    prepared.picture_classes[0] = {{"/tmp/50%/pictures0-0.txt"}};
    EncoderRun run = build(options_with({slideshow(2, 1.0)}, 25, 1), prepared);
    EXPECT_EQ(value_after(run.args, "-i"), "/tmp/50%/pictures0-0.txt");
}

TEST(EncoderArgs, HostileNamesStayOneArgumentAndNeverReachTheGraph) {
    // Whatever a name holds, each path is exactly one argument (only '%' is doubled in a
    // numbered pattern, where it would start a number field), and no path is ever written into
    // the graph, whose own punctuation is ",;[]:'\".
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"line break", "a\nfile 'b.png'\n"},
        {"quotes", "it's \"q\""},
        {"backslash", "back\\slash\\"},
        {"percent", "50%d%"},
        {"leading dash", "-y"},
        {"graph punctuation", "a,b;c[0:v]d:e=f'g"},
    };
    // The baseline holds a numbered sequence, a clip with sound and a soundtrack, so all three
    // kinds of path are exercised; its graph is the one every variant must reproduce.
    RenderOptions plain = options_with(
        {sequence("/s", "f_", 4, "png", 1, 3), clip("/c.mp4", 25, 1, 1.0, true)}, 25, 1);
    plain.audio = "/song.wav";
    const std::string plain_graph = build(plain).graph;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = plain;
        // The same text goes into the folder, the prefix, the clip file and the soundtrack path,
        // so the pattern carries it twice.
        options.cells[0].dir = "/" + c.text;
        options.cells[0].prefix = c.text;
        options.cells[1].files = {"/" + c.text + ".mp4"};
        options.audio = "/" + c.text + ".wav";
        const EncoderRun run = build(options);
        // The text must not appear in the graph at all; inputs are referred to there only by
        // index, as in [0:v:0].
        EXPECT_EQ(run.graph.find(c.text), std::string::npos);
        // Expected pattern text: each '%' doubled and every other character, line breaks and
        // quotes included, unchanged.
        std::string escaped;
        for (char ch : c.text) {
            escaped += ch == '%' ? std::string("%%") : std::string(1, ch);
        }
        // Collects the value after every -i in order: the pattern, the clip and the soundtrack.
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i + 1 < run.args.size(); ++i) {
            if (run.args[i] == "-i") {
                inputs.push_back(run.args[i + 1]);
            }
        }
        EXPECT_EQ(inputs, (std::vector<std::string>{"/" + escaped + "/" + escaped + "%04d.png",
                                                    "/" + c.text + ".mp4", "/" + c.text + ".wav"}));
        // Equality with the baseline shows that no form of the path, escaped or not, reaches the
        // graph.
        EXPECT_EQ(run.graph, plain_graph);
    }
}

TEST(EncoderArgs, SequenceReadsFromItsFirstFrameAtTheOutputRate) {
    // 1200..1300 is 101 frames; reading starts at 1200 and runs at the output rate rather than at
    // a rate of its own.
    EncoderRun run = build(options_with({sequence("/s", "f", 6, "jpg", 1200, 1300)}, 30000, 1001));
    EXPECT_EQ(value_after(run.args, "-framerate"), "30000/1001");
    EXPECT_EQ(value_after(run.args, "-start_number"), "1200");
    EXPECT_EQ(value_after(run.args, "-frames:v"), "101");
}

TEST(EncoderArgs, GapListOnlyReplacesTheSequenceItBelongsTo) {
    PreparedInputs prepared;
    prepared.gap_lists[1] = "/tmp/r/gaps1.txt";
    // A gap list keyed by a slideshow's index is not consulted.
    prepared.gap_lists[0] = "/tmp/r/gaps0.txt";
    // Shot 0 is a slideshow, so gaps0 goes unused; shot 1 is read from gaps1 instead of its
    // pattern, and shot 2 keeps its pattern, starting at frame 3 with two-digit numbers.
    RenderOptions options = options_with({slideshow(2, 1.0), sequence("/s", "f", 4, "jpg", 1, 10),
                                          sequence("/t", "g", 2, "jpg", 3, 9)},
                                         25, 1);
    EncoderRun run = build(options, prepared);
    // The slideshow, without lists of its own, names none.
    std::vector<std::string> inputs =
        split_spaces(LIST_LIMITS "-f concat -safe 0 -reinit_filter 0 -i");
    // The slideshow's -i is followed by an empty argument, which split_spaces cannot produce, so
    // it is added by hand.
    inputs.emplace_back();
    for (std::string& arg : split_spaces(
             LIST_LIMITS "-f concat -safe 0 -reinit_filter 0 -i /tmp/r/gaps1.txt " PICTURE_LIMITS
                         "-framerate 25/1 -pattern_type sequence -start_number 3 -reinit_filter "
                         "0 -i /t/g%02d.jpg")) {
        inputs.push_back(std::move(arg));
    }
    // Skips the 7 head arguments and takes exactly as many arguments as the three inputs should
    // have.
    std::vector<std::string> got(run.args.begin() + 7, run.args.begin() + 7 + inputs.size());
    EXPECT_EQ(lines(got), lines(inputs));
}

TEST(EncoderArgs, ClipWithoutFilesGetsAnEmptyPath) {
    SequenceInfo shot = clip("/c.mp4", 25, 1, 1.0, false);
    // A clip with no file still gets its -i, followed by an empty argument.
    shot.files.clear();
    EncoderRun run = build(options_with({shot}, 25, 1));
    // The 7 head arguments are followed by the 4 clip limits at 7..10, so -i sits at 11, its empty
    // path at 12, and the graph flag right after.
    ASSERT_GT(run.args.size(), 13U);
    EXPECT_EQ(run.args[11], "-i");
    EXPECT_EQ(run.args[12], "");
    EXPECT_EQ(run.args[13], "-/filter_complex");
}

TEST(EncoderArgs, OddSizesAreMadeEven) {
    SequenceInfo shot = sequence("/s", "f", 4, "png", 1, 2);
    RenderOptions options = options_with({shot, clip("/c.mp4", 25, 1, 1.0, false)}, 25, 1);
    // Odd sizes are rounded up to the next even number, 1081 → 1082 and 607 → 608, and no odd
    // value may remain anywhere in the graph.
    options.out_width = 1081;
    options.out_height = 607;
    std::string graph = build(options).graph;
    EXPECT_NE(graph.find("scale=1082:608:force"), std::string::npos);
    // The sequence's pad is evaluated frame by frame, while the clip's, checked next, is not; both
    // use the even size.
    EXPECT_NE(graph.find("pad=1082:608:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame,"),
              std::string::npos);
    EXPECT_NE(graph.find("pad=1082:608:(ow-iw)/2:(oh-ih)/2:color=black,"), std::string::npos);
    EXPECT_EQ(graph.find("1081"), std::string::npos);
    EXPECT_EQ(graph.find("607"), std::string::npos);
}

TEST(EncoderArgs, QualityValue) {
    // Spherical output adds 3 to crf: 51 → 54, 0 → 3 and 255 → 258, so the sum is printed wider
    // than the uint8_t it starts from; flat output passes crf through unchanged, 0 and 255
    // included.
    struct Case {
        std::uint8_t crf;
        bool spherical;
        const char* expected;
    } cases[] = {{18, false, "18"}, {0, false, "0"}, {255, false, "255"},
                 {51, true, "54"},  {0, true, "3"},  {255, true, "258"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        RenderOptions options = options_with({sequence("/s", "f", 4, "jpg", 1, 2)}, 25, 1);
        options.crf = c.crf;
        options.spherical = c.spherical;
        EXPECT_EQ(value_after(build(options).args, "-crf"), c.expected);
    }
}

TEST(EncoderArgs, VideoEncoderBlocks) {
    RenderOptions options = options_with({sequence("/s", "f", 4, "jpg", 1, 2)}, 30000, 1001);
    options.crf = 30;
    std::vector<std::string> args = build(options).args;
    // head 7 + limits 5 + input 10 + graph 4, then the 20 arguments of the video encoder.
    ASSERT_EQ(args.size(), 7U + 5U + 10U + 4U + 20U + 5U);
    // 7 + 5 + 10 + 4 = 26, so indices 26..45 are the encoder block; the 5 arguments after it are
    // -frames:v, its value, -f, mp4 and the output.
    std::vector<std::string> h264(args.begin() + 26, args.begin() + 46);
    EXPECT_EQ(lines(h264),
              lines(split_spaces("-c:v libx264 -preset medium -crf 30 -pix_fmt yuv420p -colorspace "
                                 "bt709 -color_primaries bt709 -color_trc bt709 -movflags "
                                 "+faststart -fps_mode cfr -r 30000/1001")));

    // Spherical output swaps libx264 for libx265, adds 3 to crf (30 → 33) and puts -tag:v hvc1
    // where -movflags +faststart was, keeping the block at 20 arguments.
    options.spherical = true;
    args = build(options).args;
    ASSERT_EQ(args.size(), 7U + 5U + 10U + 4U + 20U + 5U);
    std::vector<std::string> hevc(args.begin() + 26, args.begin() + 46);
    EXPECT_EQ(lines(hevc),
              lines(split_spaces("-c:v libx265 -preset medium -crf 33 -tag:v hvc1 -pix_fmt yuv420p "
                                 "-colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                                 "-fps_mode cfr -r 30000/1001")));
    EXPECT_THAT(args, Not(Contains("-movflags")));
}

TEST(EncoderArgs, RetimePieceConditions) {
    // piece is whether the graph starts with setpts=STARTPTS+N/(rate*TB), which restamps frame N
    // at N/rate seconds so a clip's own frames are kept one per output frame. It is expected only
    // for a clip with a usable rate of its own that differs from the output rate while retime is
    // off; 2997/100 against 30000/1001 and clips with a zero in their rate are expected without
    // it.
    struct Case {
        const char* name;
        SequenceInfo shot;
        std::uint32_t fps_num;
        std::uint32_t fps_den;
        bool retime;
        bool piece;
    } cases[] = {
        {"29.97 clip in 30/1", clip("/c.mp4", 30000, 1001, 2.0, false), 30, 1, false, true},
        {"29.97 clip in 30/1, retime", clip("/c.mp4", 30000, 1001, 2.0, false), 30, 1, true, false},
        {"2997/100 clip in 30000/1001", clip("/c.mp4", 2997, 100, 2.0, false), 30000, 1001, false,
         false},
        {"same rate", clip("/c.mp4", 25, 1, 2.0, false), 25, 1, false, false},
        {"no own rate", clip("/c.mp4", 25, 0, 2.0, false), 30, 1, false, false},
        {"own rate zero", clip("/c.mp4", 0, 1, 2.0, false), 30, 1, false, false},
        {"slow clip", clip("/c.mp4", 12, 1, 2.0, false), 24, 1, false, true},
        {"slideshow", slideshow(2, 1.0), 30, 1, false, false},
        {"sequence", sequence("/s", "f", 2, "jpg", 1, 5), 30, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({c.shot}, c.fps_num, c.fps_den);
        options.retime = c.retime;
        const std::string graph = build(options).graph;
        // rfind(piece, 0) == 0 checks for a prefix; when no piece is expected, no "N/(" may appear
        // anywhere in the graph.
        const std::string piece = "[0:v:0]setpts=STARTPTS+N/(" + std::to_string(c.fps_num) + "/" +
                                  std::to_string(c.fps_den) + "*TB),fps=";
        EXPECT_EQ(graph.rfind(piece, 0) == 0, c.piece) << graph;
        if (!c.piece) {
            EXPECT_EQ(graph.find("N/("), std::string::npos);
        }
    }
}

TEST(EncoderArgs, RetimedClipGraph) {
    // A 2 s clip at 30000/1001 with retime off is restamped at 30/1 and counted at its own rate, 2
    // × 30000/1001 ≈ 59.94 → 60 frames, where trim ends.
    RenderOptions options = options_with({clip("/c.mp4", 30000, 1001, 2.0, false)}, 30, 1);
    EXPECT_EQ(graph_parts(build(options).graph)[0],
              "[0:v:0]setpts=STARTPTS+N/(30/1*TB),fps=30/1:start_time=0,scale=w='min(1920,round("
              "1080*dar))':h='min(1080,round(1920/dar))':flags=lanczos+accurate_rnd+full_chroma_"
              "int:out_color_matrix=bt709:out_range=tv,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color="
              "black,setsar=1,format=yuv420p,tpad=stop=4:stop_mode=clone,trim=end_frame=60,setpts="
              "PTS-STARTPTS[v0]");
}

// A clip's picture and sound keep the places they have in the file, and a clip with sound lasts
// as long as its longer stream; every other shot keeps the four-frame margin of its own count.
TEST(EncoderArgs, ClipsKeepTheirStreamsInPlaceAndTheirWholeLength) {
    struct Case {
        const char* name;
        SequenceInfo shot;
        bool retime;
        const char* input;
        const char* held;
    } cases[] = {
        {"clip with sound", clip("/c.mp4", 25, 1, 2.0, true), true, "[0:v:0]fps=25/1:start_time=0,",
         "tpad=stop=-1:stop_mode=clone,"},
        {"clip with sound kept at its own frames", clip("/c.mp4", 30, 1, 2.0, true), false,
         "[0:v:0]setpts=STARTPTS+N/(25/1*TB),fps=25/1:start_time=0,",
         "tpad=stop=-1:stop_mode=clone,"},
        {"clip without sound", clip("/c.mp4", 25, 1, 2.0, false), true,
         "[0:v:0]fps=25/1:start_time=0,", "tpad=stop=4:stop_mode=clone,"},
        {"slideshow", slideshow(2, 1.0), true,
         "[0:v:0]scale=1920:1080:", "fps=25/1,tpad=stop=4:stop_mode=clone,"},
        {"sequence", sequence("/s", "f", 2, "jpg", 1, 5), true,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=25/1,",
         "tpad=stop=4:stop_mode=clone,"},
    };
    // Only part 0, the shot's video chain, is checked; for a clip with sound, its sound follows as
    // part 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({c.shot}, 25, 1);
        options.retime = c.retime;
        const std::string video = graph_parts(build(options).graph)[0];
        EXPECT_EQ(video.rfind(c.input, 0), 0U) << video;
        EXPECT_NE(video.find(c.held), std::string::npos) << video;
    }
}

TEST(EncoderArgs, ShotsLaidOverABlackFrame) {
    // Transparent formats are always blended onto black; every fitted sequence and every
    // slideshow is placed in RGB too, picture by picture, since its pictures may change size; a
    // stretched frame fills the output.
    struct Case {
        const char* name;
        SequenceInfo shot;
        bool spherical;
        bool blended;
    } cases[] = {
        {"png", sequence("/s", "f", 2, "png", 1, 2), false, true},
        {"PNG", sequence("/s", "f", 2, "PNG", 1, 2), false, true},
        {"Tiff", sequence("/s", "f", 2, "Tiff", 1, 2), false, true},
        {"tif", sequence("/s", "f", 2, "tif", 1, 2), false, true},
        {"tga", sequence("/s", "f", 2, "tga", 1, 2), false, true},
        {"jpg", sequence("/s", "f", 2, "jpg", 1, 2), false, true},
        {"jpeg", sequence("/s", "f", 2, "jpeg", 1, 2), false, true},
        {"360 png", sequence("/s", "f", 2, "png", 1, 2), true, true},
        {"360 jpg", sequence("/s", "f", 2, "jpg", 1, 2), true, false},
        {"png slideshow", slideshow(2, 1.0), false, true},
        {"360 slideshow", slideshow(2, 1.0), true, true},
        {"clip", clip("/c.mp4", 25, 1, 1.0, false), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceInfo shot = c.shot;
        if (shot.mode.kind() == ShotKind::Slideshow) {
            // Slideshow rows are built with the png extension, matching the "png slideshow" row.
            shot.ext = "png";
        }
        RenderOptions options = options_with({shot}, 25, 1);
        options.spherical = c.spherical;
        const std::string graph = build(options).graph;
        EXPECT_EQ(graph.find(",scale=alphablend=uniform_color,format=rgb24,") != std::string::npos,
                  c.blended)
            << graph;
        EXPECT_EQ(graph.find(":eval=frame,") != std::string::npos, c.blended && !c.spherical)
            << graph;
        EXPECT_EQ(graph.find(",pad=") == std::string::npos, c.spherical) << graph;
        // Three parts for any single shot without sound: its video chain, the concat and the
        // colour tag.
        EXPECT_EQ(graph_parts(graph).size(), 3U);
    }
}

TEST(EncoderArgs, JpegSequenceFittedOverBlack) {
    // A flat JPEG sequence loses its orientation side data, gets its rate, then is placed like a
    // PNG: fitted inside 640:360, padded with black frame by frame and blended to rgb24.
    RenderOptions options = options_with({sequence("/s", "f", 2, "jpg", 1, 3)}, 25, 1);
    options.out_width = 640;
    options.out_height = 360;
    EXPECT_EQ(graph_parts(build(options).graph)[0],
              "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=25/1,scale=640:360:force_"
              "original_aspect_ratio=decrease:flags=lanczos+accurate_rnd+full_chroma_int:"
              "alphablend=uniform_color,format=rgb24|rgba,pad=640:360:(ow-iw)/2:(oh-ih)/2:color="
              "black:eval=frame,scale=alphablend=uniform_color,"
              "format=rgb24,scale=flags=accurate_rnd+full_chroma_int:out_color_matrix=bt709:out_"
              "range=tv,setsar=1,format=yuv420p,tpad=stop=4:stop_mode=clone,trim=end_frame=3,"
              "setpts=PTS-STARTPTS[v0]");
}

TEST(EncoderArgs, SlideshowPicturesAreConvertedOnceThenRepeated) {
    // A slideshow picture lasts many output frames, so its rate is set after the conversion;
    // sequences and clips, read near the output rate, have theirs set first.
    struct Case {
        const char* name;
        SequenceInfo shot;
        bool spherical;
        bool rate_last;
    } cases[] = {
        {"slideshow", slideshow(2, 3.0), false, true},
        {"360 slideshow", slideshow(2, 3.0), true, true},
        {"jpeg sequence", sequence("/s", "f", 2, "jpg", 1, 5), false, false},
        {"360 jpeg sequence", sequence("/s", "f", 2, "jpg", 1, 5), true, false},
        {"png sequence", sequence("/s", "f", 2, "png", 1, 5), false, false},
        {"clip", clip("/c.mp4", 24, 1, 1.0, false), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({c.shot}, 24, 1);
        options.spherical = c.spherical;
        const std::string part = graph_parts(build(options).graph)[0];
        // Every chain here holds both steps, so neither find returns npos and the comparison
        // orders real positions.
        EXPECT_EQ(part.find("fps=24/1") < part.find("scale="), !c.rate_last) << part;
        EXPECT_EQ(part.find(",format=yuv420p,fps=24/1,tpad=") != std::string::npos, c.rate_last)
            << part;
        EXPECT_EQ(part.find("fps="), part.rfind("fps=")) << part;
    }
}

TEST(EncoderArgs, PictureSequencesKeepTheirGraphWhenAFrameChangesSize) {
    // The option belongs to the input after it; every input of pictures keeps its graph, and
    // clips are read as they are.
    PreparedInputs prepared;
    // Two classes for the slideshow: the first with defaults, the second with orientation 6 and a
    // start of 3000000 millionths of a second, which becomes -itsoffset 3.000000.
    prepared.picture_classes[0] = {{"/tmp/r/pictures0-0.txt"},
                                   {"/tmp/r/pictures0-1.txt", 6, 3000000}};
    // Shot 2, the PNG sequence, is read through this gap list instead of its pattern.
    prepared.gap_lists[2] = "/tmp/r/gaps2.txt";
    RenderOptions options =
        options_with({slideshow(2, 1.0), sequence("/s", "f", 4, "jpg", 1, 10),
                      sequence("/t", "g", 2, "png", 1, 9), clip("/c.mp4", 25, 1, 1.0, false)},
                     25, 1);
    const EncoderRun run = build(options, prepared);
    const std::vector<std::string>& args = run.args;
    std::vector<std::string> inputs;
    // Marks where the current input's own arguments begin, right after the previous -i and its
    // path; an input keeps its graph when -reinit_filter 0 lies between there and its -i.
    std::size_t own_options = 0;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-i") {
            const auto first = args.begin() + static_cast<std::ptrdiff_t>(own_options);
            const auto reinit =
                std::find(first, args.begin() + static_cast<std::ptrdiff_t>(i), "-reinit_filter");
            // reinit + 1 stays in range because the search stops before the -i at index i.
            const bool kept =
                reinit != args.begin() + static_cast<std::ptrdiff_t>(i) && *(reinit + 1) == "0";
            inputs.push_back(args[i + 1] + (kept ? " keeps its graph" : ""));
            own_options = i + 2;
        }
    }
    EXPECT_EQ(
        lines(inputs),
        lines({"/tmp/r/pictures0-0.txt keeps its graph", "/tmp/r/pictures0-1.txt keeps its graph",
               "/s/f%04d.jpg keeps its graph", "/tmp/r/gaps2.txt keeps its graph", "/c.mp4"}));
    // The slideshow's second class starts three seconds in.
    EXPECT_EQ(value_after(args, "-itsoffset"), "3.000000");
    // The slideshow's two lists both map to shot 0, so from there on input indices and shot
    // indices differ by one.
    EXPECT_EQ(run.input_shots, (std::vector<std::size_t>{0, 0, 1, 2, 3}));
}

TEST(EncoderArgs, TurnedSequencesAreTurnedOnlyByTheGraph) {
    // Every picture input is read unturned; frames that carry an orientation lose it, and are
    // fitted into the frame turned as they are stored, then turned at the output's size.
    const std::string placed = "flags=lanczos+accurate_rnd+full_chroma_int:alphablend=uniform_"
                               "color,format=rgb24|rgba,";
    const std::string blended = "scale=alphablend=uniform_color,format=rgb24,";
    const std::string tail = "scale=flags=accurate_rnd+full_chroma_int:out_color_matrix=bt709:out_"
                             "range=tv,setsar=1,format=yuv420p,tpad=stop=4:stop_mode=clone,trim="
                             "end_frame=5,setpts=PTS-STARTPTS[v0]";
    // Orientations map as the expected graphs show: 6 → transpose=clock, 8 → transpose=cclock, 3 →
    // hflip,vflip, none → nothing. For 6 and 8 the frame is fitted into 1080:1920, the output size
    // turned, so it is 1920×1080 after the transpose; a spherical shot stretches without
    // force_original_aspect_ratio or pad.
    struct Case {
        const char* name;
        std::optional<discovery::Orientation> turn;
        bool spherical;
        std::string part;
    } cases[] = {
        {"portrait", 6, false,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale=1080:1920:force_original_"
         "aspect_ratio=decrease:" +
             placed + "pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame," + blended +
             "transpose=clock," + tail},
        {"360 portrait", 8, true,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale=1080:1920:" + placed +
             blended + "transpose=cclock," + tail},
        {"upside down", 3, false,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale=1920:1080:force_original_"
         "aspect_ratio=decrease:" +
             placed + "pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame," + blended +
             "hflip,vflip," + tail},
        {"not turned", std::nullopt, false,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale=1920:1080:force_"
         "original_aspect_ratio=decrease:" +
             placed + "pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame," + blended + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({sequence("/s", "IMG_", 4, "jpg", 1, 5)}, 24, 1);
        options.spherical = c.spherical;
        PreparedInputs prepared;
        if (c.turn) {
            prepared.frame_turns[0] = *c.turn;
        }
        const EncoderRun run = build(options, prepared);
        EXPECT_EQ(graph_parts(run.graph)[0], c.part);
        // One picture input means exactly one -noautorotate, placed among that input's own
        // options.
        EXPECT_EQ(std::count(run.args.begin(), run.args.end(), "-noautorotate"), 1);
    }
}

TEST(EncoderArgs, EverySequenceIsReadUnturned) {
    // Every sequence is read without the encoder's own turning; frames of a format that carries
    // an orientation still carry it when read unturned, and it must not reach the video.
    struct Case {
        // start is the expected opening of the chain: JPEG and TIFF sequences, in any letter case
        // and whether read by pattern or by gap list, delete the display-matrix side data before
        // fps, while PNG and TGA do not.
        const char* name;
        const char* ext;
        std::optional<discovery::Orientation> turn;
        bool spherical;
        bool gaps;
        const char* start;
    } cases[] = {
        {"portrait", "jpg", 6, false, false,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale="},
        {"360 portrait", "jpg", 6, true, false,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale="},
        {"not turned", "jpg", std::nullopt, false, false,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale="},
        {"tiff with a gap", "TIF", std::nullopt, false, true,
         "[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,fps=24/1,scale="},
        {"png", "png", std::nullopt, false, false, "[0:v:0]fps=24/1,scale="},
        {"tga with a gap", "tga", std::nullopt, false, true, "[0:v:0]fps=24/1,scale="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({sequence("/s", "IMG_", 4, c.ext, 1, 5)}, 24, 1);
        options.spherical = c.spherical;
        PreparedInputs prepared;
        if (c.turn) {
            prepared.frame_turns[0] = *c.turn;
        }
        if (c.gaps) {
            prepared.gap_lists[0] = "/tmp/r/gaps0.txt";
        }
        const EncoderRun run = build(options, prepared);
        EXPECT_EQ(graph_parts(run.graph)[0].rfind(c.start, 0), 0U) << run.graph;
        EXPECT_EQ(std::count(run.args.begin(), run.args.end(), "-noautorotate"), 1);
        // An option of the input that follows it.
        EXPECT_EQ(value_after(run.args, "-noautorotate"), c.gaps ? "-f" : "-framerate")
            << lines(run.args);
    }
}

TEST(EncoderArgs, FramesThatMayKeepTransparencyInTheirPalettesAreMadeRgbaFirst) {
    // The conversion to RGB would drop such a frame's transparency unblended; every frame of the
    // shot is made RGBA instead, and the second scale blends it onto black.
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "360" : "fitted");
        RenderOptions options = options_with(
            {sequence("/s", "f", 4, "png", 1, 5), sequence("/t", "g", 4, "tga", 1, 5)}, 24, 1);
        options.spherical = spherical;
        PreparedInputs prepared;
        // palette_alpha holds shot indices; shot 1, the TGA sequence, is marked and made rgba,
        // while shot 0 keeps the rgb24|rgba choice.
        prepared.palette_alpha.insert(1);
        const std::vector<std::string> parts = graph_parts(build(options, prepared).graph);
        EXPECT_NE(parts[0].find(":alphablend=uniform_color,format=rgb24|rgba,"), std::string::npos)
            << parts[0];
        EXPECT_NE(parts[1].find(":alphablend=uniform_color,format=rgba,"), std::string::npos)
            << parts[1];
        EXPECT_NE(parts[1].find(",scale=alphablend=uniform_color,format=rgb24,"), std::string::npos)
            << parts[1];
    }
}

TEST(EncoderArgs, EachSlideshowClassIsTreatedAsItsPicturesNeed) {
    // Only pictures that carry their orientation lose it, and only a class that may keep
    // transparency in a palette is made RGBA before it is fitted.
    RenderOptions options = options_with({slideshow(3, 1.0)}, 24, 1);
    PreparedInputs prepared;
    // Fields per class as used here: list path, orientation, start in millionths of a second,
    // picture format and, last, whether the class may keep transparency in a palette.
    prepared.picture_classes[0] = {
        {"/tmp/r/pictures0-0.txt", 1, 0, discovery::PictureFormat::Jpeg},
        {"/tmp/r/pictures0-1.txt", 1, 1000000, discovery::PictureFormat::Png, true},
        {"/tmp/r/pictures0-2.txt", 1, 2000000, discovery::PictureFormat::Tiff}};
    const std::string part = graph_parts(build(options, prepared).graph)[0];
    const std::string fitted = "scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos+"
                               "accurate_rnd+full_chroma_int:alphablend=uniform_color,format=";
    // Class inputs keep their own indices in the graph, and the chains of one shot's classes are
    // joined by ";" without a line feed, so all three sit in part 0.
    EXPECT_EQ(part.find("[0:v:0]sidedata=mode=delete:type=DISPLAYMATRIX," + fitted + "rgb24|rgba,"),
              0U)
        << part;
    EXPECT_NE(part.find(";[1:v:0]" + fitted + "rgba,"), std::string::npos) << part;
    EXPECT_NE(
        part.find(";[2:v:0]sidedata=mode=delete:type=DISPLAYMATRIX," + fitted + "rgb24|rgba,"),
        std::string::npos)
        << part;
}

TEST(EncoderArgs, FramesOfSeveralOrientationsAreMergedBackInTimeOrder) {
    // A phone's folder: each class of frames is read by a list of its own, placed in the frame
    // and turned on its own, and the classes are merged in time order before the shot's tail.
    RenderOptions options = options_with(
        {clip("/c.mp4", 24, 1, 1.0, true), sequence("/DCIM", "IMG_", 4, "jpg", 1, 10)}, 24, 1);
    options.out_width = 640;
    options.out_height = 360;
    PreparedInputs prepared;
    const auto jpeg = discovery::PictureFormat::Jpeg;
    // The classes start at 0, 1/24 and 5/24 of a second, written as 41667 and 208333 millionths;
    // each nonzero start becomes that list's -itsoffset with six decimals, and the first class
    // gets none.
    prepared.picture_classes[1] = {{"/tmp/r/pictures1-0.txt", 1, 0, jpeg},
                                   {"/tmp/r/pictures1-1.txt", 6, 41667, jpeg},
                                   {"/tmp/r/pictures1-2.txt", 5, 208333, jpeg}};
    const EncoderRun run = build(options, prepared);
    // Slices out the three list inputs: after the 7 head arguments and the clip's 6 (4 limits, -i,
    // path), and before the last 39 (4 graph, 10 sound, 20 video, 5 tail).
    std::vector<std::string> inputs(run.args.begin() + 13, run.args.end() - 39);
    EXPECT_EQ(lines(inputs),
              lines(split_spaces(LIST_LIMITS "-f concat -safe 0 -reinit_filter 0 -i "
                                             "/tmp/r/pictures1-0.txt " LIST_LIMITS
                                             "-f concat -safe 0 -reinit_filter 0 -itsoffset "
                                             "0.041667 -i /tmp/r/pictures1-1.txt " LIST_LIMITS
                                             "-f concat -safe 0 -reinit_filter 0 -itsoffset "
                                             "0.208333 -i /tmp/r/pictures1-2.txt")));
    EXPECT_EQ(run.input_shots, (std::vector<std::size_t>{0, 1, 1, 1}));
    const std::string placed = ":flags=lanczos+accurate_rnd+full_chroma_int:alphablend=uniform_"
                               "color,format=rgb24|rgba,";
    const std::string blended = "scale=alphablend=uniform_color,format=rgb24,";
    const auto parts = graph_parts(run.graph);
    // Six parts: clip video, clip sound, the shot's merged chain, its silence, the concat and the
    // colour tag.
    ASSERT_EQ(parts.size(), 6U);
    // Each class is fitted at its own orientation, 1 at 640:360 and 6 and 5 at the turned 360:640
    // before transpose=clock or cclock_flip; interleave merges the three by time ahead of one fps
    // and one shared tail trimmed to 10 frames.
    EXPECT_EQ(parts[2],
              "[1:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,scale=640:360:force_original_"
              "aspect_ratio=decrease" +
                  placed + "pad=640:360:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame," + blended +
                  "setsar=1[p1_0];"
                  "[2:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,scale=360:640:force_original_"
                  "aspect_ratio=decrease" +
                  placed + "pad=360:640:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame," + blended +
                  "transpose=clock,setsar=1[p1_1];"
                  "[3:v:0]sidedata=mode=delete:type=DISPLAYMATRIX,scale=360:640:force_original_"
                  "aspect_ratio=decrease" +
                  placed + "pad=360:640:(ow-iw)/2:(oh-ih)/2:color=black:eval=frame," + blended +
                  "transpose=cclock_flip,setsar=1[p1_2];"
                  "[p1_0][p1_1][p1_2]interleave=n=3,fps=24/1,scale=flags=accurate_rnd+full_"
                  "chroma_int:out_color_matrix=bt709:out_range=tv,setsar=1,format=yuv420p,tpad="
                  "stop=4:stop_mode=clone,trim=end_frame=10,setpts=PTS-STARTPTS[v1]");
    // The clip's sound is its own input's, the first.
    EXPECT_EQ(parts[1].rfind("[0:a:0]", 0), 0U) << parts[1];
}

TEST(EncoderArgs, SphericalAlphaShotStretchesOverBlack) {
    RenderOptions options = options_with({sequence("/s", "f", 2, "tga", 1, 3)}, 25, 1);
    options.spherical = true;
    options.out_width = 4096;
    options.out_height = 2048;
    // A spherical TGA stretches straight to 4096:2048 without force_original_aspect_ratio or pad,
    // yet still passes the blending scale so its transparency lands on black.
    EXPECT_EQ(graph_parts(build(options).graph)[0],
              "[0:v:0]fps=25/1,scale=4096:2048:flags=lanczos+accurate_rnd+full_chroma_int:"
              "alphablend=uniform_color,format=rgb24|rgba,scale=alphablend=uniform_color,format="
              "rgb24,scale=flags=accurate_rnd+full_chroma_int:out_color_matrix=bt709:out_range=tv,"
              "setsar=1,format=yuv420p,tpad=stop=4:stop_mode=clone,trim=end_frame=3,setpts=PTS-"
              "STARTPTS[v0]");

    // The same stretch with no fitting and no pad is expected for a spherical slideshow.
    options.cells = {slideshow(1, 1.0)};
    const std::string graph = build(options).graph;
    EXPECT_EQ(graph.find(",pad="), std::string::npos);
    EXPECT_EQ(graph.find("force_original_aspect_ratio"), std::string::npos);
}

// A clip is fitted at the shape it is shown at, its display aspect, since its pixels need not be
// square; pictures are shown as they are stored; 360° output stretches every shot.
TEST(EncoderArgs, ClipsAreFittedAtTheirDisplayAspect) {
    // scale is a fragment expected in the shot's first chain after width 1279 is made even, 1280.
    // Only the flat clip fits by display aspect: for a 4:3 clip, w = min(1280, round(720 × 4/3)) =
    // 960 and h = min(720, round(1280 ÷ 4/3)) = 720.
    struct Case {
        const char* name;
        SequenceInfo shot;
        bool spherical;
        const char* scale;
    } cases[] = {
        {"clip", clip("/c.mp4", 25, 1, 1.0, false), false,
         ",scale=w='min(1280,round(720*dar))':h='min(720,round(1280/dar))':flags=lanczos+"},
        {"360 clip", clip("/c.mp4", 25, 1, 1.0, false), true, ",scale=1280:720:flags=lanczos+"},
        {"slideshow", slideshow(2, 1.0), false,
         "]scale=1280:720:force_original_aspect_ratio=decrease:flags=lanczos+"},
        {"jpeg sequence", sequence("/s", "f", 2, "jpg", 1, 5), false,
         ",scale=1280:720:force_original_aspect_ratio=decrease:flags=lanczos+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with({c.shot}, 25, 1);
        options.out_width = 1279;
        options.out_height = 720;
        options.spherical = c.spherical;
        const std::string part = graph_parts(build(options).graph)[0];
        EXPECT_NE(part.find(c.scale), std::string::npos) << part;
        // dar may appear in the chain exactly when the expected fragment holds it, so no other
        // kind of shot is fitted by display aspect.
        EXPECT_EQ(part.find("dar") != std::string::npos,
                  std::string_view(c.scale).find("dar") != std::string_view::npos)
            << part;
    }
}

// The encoder describes the video by its frames' own colour tags, so the joined frames are tagged
// as what they are, once, after the join.
TEST(EncoderArgs, TheJoinedVideoIsTaggedBt709InTvRange) {
    const std::string tag =
        "[vcat]setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv[vc]";
    for (bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "360" : "flat");
        RenderOptions options = options_with(
            {clip("/a.mp4", 25, 1, 1.0, true), sequence("/s", "f", 2, "png", 1, 2)}, 25, 1);
        options.spherical = spherical;
        const std::string graph = build(options).graph;
        EXPECT_EQ(graph_parts(graph).back(), tag);
        // Tagged once: the first and last setparams are the same match.
        EXPECT_EQ(graph.find("setparams"), graph.rfind("setparams"));
        // [vc] is the last four characters, so without a soundtrack the tag ends the graph.
        EXPECT_EQ(graph.find("[vc]"), graph.size() - 4);
    }
}

TEST(EncoderArgs, SoundFlagCombinations) {
    // The ten arguments added when the run has sound: map the audio and encode it as 48 kHz stereo
    // AAC at 192k.
    const std::vector<std::string> sound_block =
        split_spaces("-map [ac] -c:a aac -b:a 192k -ar 48000 -ac 2");
    auto has_block = [&](const std::vector<std::string>& args) {
        return std::search(args.begin(), args.end(), sound_block.begin(), sound_block.end()) !=
               args.end();
    };
    // inputs is the -i count, block whether the sound arguments appear, parts the number of graph
    // parts and join the expected concat part.
    struct Case {
        const char* name;
        std::vector<SequenceInfo> cells;
        std::optional<std::string> audio;
        std::size_t inputs; // "-i" count
        bool block;
        std::size_t parts;
        const char* join;
    } cases[] = {
        {"no sound",
         {slideshow(2, 1.0), clip("/a.mp4", 25, 1, 1.0, false)},
         std::nullopt,
         2,
         false,
         4,
         "[v0][v1]concat=n=2:v=1:a=0[vcat]"},
        {"empty soundtrack, no clip sound",
         {clip("/a.mp4", 25, 1, 1.0, false)},
         "",
         1,
         false,
         3,
         "[v0]concat=n=1:v=1:a=0[vcat]"},
        {"clip sound",
         {slideshow(2, 1.0), clip("/a.mp4", 25, 1, 1.0, true), clip("/b.mp4", 25, 1, 1.0, false)},
         std::nullopt,
         3,
         true,
         8,
         "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[vcat][ac]"},
        {"empty soundtrack, clip sound",
         {clip("/a.mp4", 25, 1, 1.0, true)},
         "",
         1,
         true,
         4,
         "[v0][a0]concat=n=1:v=1:a=1[vcat][ac]"},
        {"soundtrack beats clip sound",
         {clip("/a.mp4", 25, 1, 1.0, true), sequence("/s", "f", 2, "jpg", 1, 2)},
         "/m/song.mp3",
         3,
         true,
         5,
         "[v0][v1]concat=n=2:v=1:a=0[vcat]"},
        {"soundtrack only",
         {sequence("/s", "f", 2, "jpg", 1, 2)},
         "/m/song.mp3",
         2,
         true,
         4,
         "[v0]concat=n=1:v=1:a=0[vcat]"},
        {"sound flag on a sequence is ignored",
         [] {
             SequenceInfo s = sequence("/s", "f", 2, "jpg", 1, 2);
             s.has_audio = true;
             return std::vector<SequenceInfo>{s};
         }(),
         std::nullopt, 1, false, 3, "[v0]concat=n=1:v=1:a=0[vcat]"},
    };
    // Once any clip has sound and there is no soundtrack, every shot gets a sound part: three
    // shots give 3 video + 3 sound + concat + tag = 8. With a soundtrack the concat carries no
    // audio, a clip's own sound is dropped, and the soundtrack adds one input and one final part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = options_with(c.cells, 25, 1);
        // An empty soundtrack string counts as none: no extra input and no final part.
        options.audio = c.audio;
        EncoderRun run = build(options);
        EXPECT_EQ(std::count(run.args.begin(), run.args.end(), "-i"),
                  static_cast<std::ptrdiff_t>(c.inputs));
        EXPECT_EQ(has_block(run.args), c.block);
        // [ac] is mapped exactly once, from the concat or from the soundtrack chain.
        EXPECT_EQ(std::count(run.args.begin(), run.args.end(), "[ac]"), c.block ? 1 : 0);
        const auto parts = graph_parts(run.graph);
        ASSERT_EQ(parts.size(), c.parts);
        // With a soundtrack its chain is the last part, so the concat sits third from the end;
        // otherwise second.
        const std::size_t join = c.audio && !c.audio->empty() ? parts.size() - 3 : parts.size() - 2;
        EXPECT_EQ(parts[join], c.join);
        EXPECT_EQ(parts[join + 1], "[vcat]setparams=color_primaries=bt709:color_trc=bt709:"
                                   "colorspace=bt709:range=tv[vc]");
    }
}

TEST(EncoderArgs, SoundtrackIsTheLastInputAndMatchesTheVideoLength) {
    // Retime is off, so the clip counts 2 s at its own 25/1, 50 frames, and the slideshow's 4.5 s
    // at 30000/1001 ≈ 134.87 → 135.
    RenderOptions options = options_with(
        {clip("/a.mp4", 25, 1, 2.0, true), slideshow(3, 1.5), sequence("/s", "f", 2, "jpg", 1, 7)},
        30000, 1001);
    options.audio = "/m/song.mp3";
    EncoderRun run = build(options);
    // 50 + 135 + 7 frames at 30000/1001.
    EXPECT_EQ(value_after(run.args, "-frames:v"), "192");
    auto song = std::find(run.args.begin(), run.args.end(), "/m/song.mp3");
    ASSERT_NE(song, run.args.end());
    // The soundtrack is the last input: -i stands before it and the graph flag right after.
    EXPECT_EQ(*(song - 1), "-i");
    EXPECT_EQ(*(song + 1), "-/filter_complex");
    // 192 × 1001/30000 = 6.4064 s; the soundtrack is input 3, after the clip, the slideshow's
    // empty input and the sequence, and is trimmed and then padded to that length.
    EXPECT_EQ(graph_parts(run.graph).back(),
              "[3:a:0]atrim=end=6.406400,apad=whole_dur=6.406400[ac]");
}

TEST(EncoderArgs, SoundPartsOfEveryKindOfShot) {
    // At 24/1 with retime off: the sounded clip 3 s = 72 frames, clip b 1 s = 24, the slideshow 2
    // × 0.5 s = 24 and the sequence 10, so the silences last 1.000000, 1.000000 and 10/24 ≈
    // 0.416667 s.
    RenderOptions options =
        options_with({clip("/a.mp4", 24, 1, 3.0, true), clip("/b.mp4", 24, 1, 1.0, false),
                      slideshow(2, 0.5), sequence("/s", "f", 2, "jpg", 1, 10)},
                     24, 1);
    const auto parts = graph_parts(build(options).graph);
    ASSERT_EQ(parts.size(), 10U);
    // A clip's own sound is resampled to 48 kHz stereo float planar, padded and then trimmed, so
    // it lasts exactly its 72 frames whatever its length in the file.
    EXPECT_EQ(parts[1], "[0:a:0]aresample=48000:async=1:first_pts=0,aformat=sample_fmts=fltp:"
                        "channel_layouts=stereo,apad=whole_dur=3.000000,atrim=end=3.000000,"
                        "asetpts=PTS-STARTPTS[a0]");
    EXPECT_EQ(parts[3], "anullsrc=r=48000:cl=stereo,atrim=end=1.000000,asetpts=PTS-STARTPTS[a1]");
    EXPECT_EQ(parts[5], "anullsrc=r=48000:cl=stereo,atrim=end=1.000000,asetpts=PTS-STARTPTS[a2]");
    EXPECT_EQ(parts[7], "anullsrc=r=48000:cl=stereo,atrim=end=0.416667,asetpts=PTS-STARTPTS[a3]");
    // Every shot adds a video and a sound label to the concat, in shot order.
    EXPECT_EQ(parts[8], "[v0][a0][v1][a1][v2][a2][v3][a3]concat=n=4:v=1:a=1[vcat][ac]");
}

TEST(EncoderArgs, SixDecimalsTieGoesToTheEvenDigit) {
    // 1/128 = 0.0078125 and 3/128 = 0.0234375 are exact binary values halfway between two
    // six-decimal texts; 1/3 shows ordinary rounding.
    struct Case {
        // frames is a sequence's length at rate/1; the sounded clip with rate 0/0 only makes sound
        // parts appear, so the sequence's silence lasts frames/rate seconds.
        std::uint64_t frames;
        std::uint32_t rate;
        const char* seconds;
    } cases[] = {{1, 128, "0.007812"}, {3, 128, "0.023438"}, {5, 128, "0.039062"},
                 {1, 3, "0.333333"},   {2, 3, "0.666667"},   {7, 8, "0.875000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // 5/128 = 0.0390625 is likewise a tie and gives 0.039062; 7/8 is exact and only gains
        // trailing zeros.
        RenderOptions options = options_with(
            {sequence("/s", "f", 2, "jpg", 1, c.frames), clip("/a.mp4", 0, 0, 1.0, true)}, c.rate,
            1);
        EXPECT_EQ(graph_parts(build(options).graph)[1],
                  std::string("anullsrc=r=48000:cl=stereo,atrim=end=") + c.seconds +
                      ",asetpts=PTS-STARTPTS[a0]");
    }
}

TEST(EncoderArgs, FrameLimitSaturatesInsteadOfWrapping) {
    // Shot 0 counts 2^64-1 because 5..3 wraps, and shot 1 adds 10; the total is expected to stop
    // at 2^64-1 instead of wrapping to 9.
    RenderOptions options = options_with(
        {sequence("/s", "f", 2, "jpg", 5, 3), sequence("/s", "g", 2, "jpg", 1, 10)}, 25, 1);
    const EncoderRun run = build(options);
    EXPECT_EQ(value_after(run.args, "-frames:v"), "18446744073709551615");
    // The count the video is checked against is the one the run is asked for.
    EXPECT_EQ(run.frames, 18446744073709551615ULL);
}

TEST(EncoderArgs, GraphHasNoFinalLineFeed) {
    // One shot plus a soundtrack gives four parts, video, concat, tag and soundtrack, so three
    // line feeds, each only between parts.
    RenderOptions options = options_with({sequence("/s", "f", 2, "jpg", 1, 10)}, 25, 1);
    options.audio = "/m/a.flac";
    const std::string graph = build(options).graph;
    EXPECT_NE(graph.back(), '\n');
    EXPECT_NE(graph.back(), ';');
    EXPECT_EQ(std::count(graph.begin(), graph.end(), '\n'), 3);
}

TEST(EncoderArgs, PathsWithInvalidBytesBecomeReplacementCharacters) {
    RenderOptions options = options_with({sequence("/s", "f", 2, "jpg", 1, 10)}, 25, 1);
    // Both paths hold a byte that is not valid UTF-8; each such byte becomes U+FFFD, encoded EF BF
    // BD, in the arguments.
    EncoderRun run = build_encoder_args(options, {}, "/tmp/r\xff/graph.txt", "/out/v\xfe.partial");
    EXPECT_EQ(value_after(run.args, "-/filter_complex"), "/tmp/r\xEF\xBF\xBD/graph.txt");
    EXPECT_EQ(run.args.back(), "/out/v\xEF\xBF\xBD.partial");
}

} // namespace
} // namespace rs::render
