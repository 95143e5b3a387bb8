/*
 * Unit tests for the render code that reads the encoder's error text and decides which shots it
 * doubts and which frame or slideshow picture to blame. Each test builds RenderOptions from
 * SequenceInfo cells and a table that maps each encoder input index to its shot index. It then
 * passes log text to doubted_shots, damaged_frame_error or damaged_picture_error. Frames are real
 * PNG files written with libpng and then shortened on disk, so the same log text gives a different
 * answer once a file is cut.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "common/temp_folder.h"
#include "render/damaged_frames.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::render {
namespace {

// Only the mode is set. The later tests fill in the sequence or slideshow fields they need.
SequenceInfo shot_of(ShotKind kind) {
    SequenceInfo shot;
    shot.mode = kind;
    return shot;
}

TEST(DoubtedShots, FollowTheInputsTheEncoderNames) {
    RenderOptions options;
    options.cells = {shot_of(ShotKind::Video), shot_of(ShotKind::Sequence),
                     shot_of(ShotKind::Slideshow), shot_of(ShotKind::Sequence)};
    // The slideshow is read in two classes, by inputs 2 and 3; the last sequence is input 4.
    const std::vector<std::size_t> input_shots{0, 1, 2, 2, 3};
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::size_t> shots;
    };
    // Traced through input_shots: "in#4" names input 4, whose entry is 3, so only shot 3 is
    // doubted. "vist#3" picks entry 3, which is the slideshow's shot 2. Input 9 lies past the
    // table's end and doubts nothing. In these cases a line naming no input doubts shots 1 to 3
    // but never the video at 0, including an h264 line.
    const Case cases[] = {
        {"a sequence's decoder failed",
         "[png @ 0x5555] chunk too big\n[vist#1:0/png @ 0x5556] [dec:png @ 0x5557] Decoding error: "
         "Invalid data found when processing input\n",
         {1, 2, 3}},
        {"a gap list stopped", "[in#4/concat @ 0x1] Error during demuxing: Invalid argument", {3}},
        {"a picture decoder alone names no input", "[mjpeg @ 0x55] overread 8\n", {1, 2, 3}},
        {"the list reader alone names no input",
         "[concat @ 0x1] Impossible to open '/f/f_0004.png'\n",
         {1, 2, 3}},
        {"a clip's decoder", "[vist#0:0/h264 @ 0x1] [dec:h264 @ 0x2] Decoding error: x\n", {}},
        // A decoder's own lines do not say whose pictures it decodes.
        {"a clip's own codec", "[h264 @ 0x1] error while decoding MB 3 4\n", {1, 2, 3}},
        {"words never seen before", "[qoi @ 0x1] the frame looks odd\n", {1, 2, 3}},
        {"a slideshow's second class", "[vist#3:0/png @ 0x1] Decoding error\n", {2}},
        {"filters, encoders and the output are no inputs",
         "[fc#1 @ 0x1] Error\n[vost#1:0/libx264 @ 0x2] Error\n[out#4/mp4 @ 0x3] Error\n",
         {}},
        {"an input the request does not have", "[in#9 @ 0x1] Error opening input\n", {}},
        {"the program's own summary",
         "Error opening output file /v.mp4.\nConversion failed!\n",
         {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so order and repeats count. The first case names shot 1 and
        // also has a line that names no input, yet 1 is listed once.
        EXPECT_EQ(doubted_shots(options, input_shots, c.text), c.shots);
    }
}

// A whole 8-bit grey PNG.
void write_png(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // 16 pixels wide and 8 high, with 8-bit grey samples, so each row is the 16 bytes of the
    // vector below.
    png_set_IHDR(png, info, 16, 8, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(16, 0x80);
    for (int y = 0; y < 8; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST(DamagedFrameError, NamesTheFirstFrameThatIsNotWhole) {
    test::TempFolder folder;
    for (const char* name : {"f_0001.png", "f_0002.png", "f_0004.png"}) {
        write_png(folder / name);
    }
    SequenceInfo shot = shot_of(ShotKind::Sequence);
    shot.dir = folder.path().string();
    shot.prefix = "f_";
    shot.pad = 4;
    shot.ext = "png";
    shot.start = 1;
    shot.end = 4;
    // Frame 3 is never written, and missing = 1 records that the scan found one frame absent in
    // the range 1 to 4.
    shot.missing = 1;
    RenderOptions options;
    options.cells = {shot};
    const StopCheck never = [] { return false; };
    const StopCheck at_once = [] { return true; };
    // Log text in which input 0, this sequence's shot, reports a decoding error.
    const std::string failed = "[vist#0:0/png @ 0x1] [dec:png @ 0x2] Decoding error: x\n";

    // A frame read ahead past the shot's end, or a complaint with every frame whole, is no
    // failure.
    const std::vector<std::size_t> inputs{0};
    EXPECT_EQ(damaged_frame_error(options, inputs, failed, never), std::nullopt);
    EXPECT_EQ(damaged_frame_error(options, inputs, "[png @ 0x1] a complaint\n", never),
              std::nullopt);
    EXPECT_EQ(damaged_frame_error(options, inputs, "", never), std::nullopt);
    // A frame gone since the scan is not a damaged one.
    RenderOptions gone = options;
    gone.cells[0].missing = 0;
    EXPECT_EQ(damaged_frame_error(gone, inputs, "[png @ 0x1] a complaint\n", never), std::nullopt);

    // Cutting f_0002 to 40 bytes leaves a file no longer read as a whole PNG. The same complaint
    // now names it, while f_0001, still whole, is passed over.
    std::filesystem::resize_file(folder / "f_0002.png", 40);
    EXPECT_EQ(damaged_frame_error(options, inputs, "[png @ 0x1] a complaint\n", never),
              "Couldn't use the frame \"f_0002.png\": it is damaged or not a picture.");
    // A run without a word of complaint read every frame: none is decoded again.
    EXPECT_EQ(damaged_frame_error(options, inputs, "", never), std::nullopt);
    // A StopCheck that returns true gives no message, even though f_0002 is damaged.
    EXPECT_EQ(damaged_frame_error(options, inputs, failed, at_once), std::nullopt);
    // A slideshow's picture has its own sentence.
    EXPECT_EQ(damaged_picture_error(options, inputs, failed, never), std::nullopt);
}

TEST(DamagedPictureError, NamesASlideshowPictureWithTheEncodersReason) {
    test::TempFolder folder;
    SequenceInfo slides = shot_of(ShotKind::Slideshow);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        write_png(folder / name);
        slides.files.push_back((folder / name).string());
    }
    RenderOptions options;
    options.cells = {slides};
    const std::vector<std::size_t> inputs{0};
    const StopCheck never = [] { return false; };
    // Two encoder lines, the second naming input 0, with a newline at the end.
    const std::string failed = "[png @ 0x1] chunk too big\n[vist#0:0/png @ 0x2] [dec:png @ 0x3] "
                               "Decoding error: Invalid data found when processing input\n";
    EXPECT_EQ(damaged_picture_error(options, inputs, failed, never), std::nullopt);

    std::filesystem::resize_file(folder / "b.png", 40);
    // The expected text is the head line followed by the encoder's log with its last newline
    // removed. a.png, whole and listed first, is passed over.
    EXPECT_EQ(damaged_picture_error(options, inputs, failed, never),
              "Couldn't use the picture \"b.png\":\n" + failed.substr(0, failed.size() - 1));
    EXPECT_EQ(damaged_picture_error(options, inputs, "", never), std::nullopt);
    // A sequence's frame has its own sentence.
    EXPECT_EQ(damaged_frame_error(options, inputs, failed, never), std::nullopt);
}

// The frame's file name is quoted as given, inside the fixed sentence the integration tests also
// expect.
TEST(DamagedFrameMessage, NamesTheFrame) {
    EXPECT_EQ(damaged_frame_message("f_0003.png"),
              "Couldn't use the frame \"f_0003.png\": it is damaged or not a picture.");
}

} // namespace
} // namespace rs::render
