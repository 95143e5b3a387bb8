/*
 * Checks the helpers that prepare a thumbnail run: seek_text formats a seek time, thumbnail_args
 * builds the encoder's full argument list for a clip or a picture, and thumbnail_folder names the
 * folder the images are written to. Each argument list is compared whole, so any change in flag
 * order or filter text has to be matched here.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "discovery/thumbnails.h"

namespace rs::discovery {
namespace {

TEST(SeekText, TwoDecimalsWithHalvesToEven) {
    // Dividing by 0.3 and multiplying back matches how the first cases derive their times. The
    // assert proves the product is exactly 0.125, a binary-exact tie between 0.12 and 0.13, so the
    // case built from it tests the tie rule and not float noise.
    const double halfway_duration = 0.125 / 0.3;
    ASSERT_EQ(halfway_duration * 0.3, 0.125);
    // Ties go to the even hundredth, so 0.125 gives 0.12, 0.375 gives 0.38 and 0.625 gives 0.62.
    // The value 1.005 lies just below its half in binary and rounds down to 1.00, and the first
    // two cases cap a computed time at 5.0.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {std::min(10 * 0.3, 5.0), "3.00"},
        {std::min(16.7 * 0.3, 5.0), "5.00"},
        {0.0, "0.00"},
        {halfway_duration * 0.3, "0.12"},
        {0.375, "0.38"},
        {0.625, "0.62"},
        {2.675, "2.67"}, // just below the half in binary
        {1.005, "1.00"},
        {4.999, "5.00"},
        {1.0 / 3.0, "0.33"},
        // A negative length from a hand-made shot is written out in full, however long.
        {-std::ldexp(1.0, 250),
         "-1809251394333065553493296640760748560207343510400633813116524750123642650624.00"},
    };
    for (const Case& c : cases) {
        // Several cases share one expectation line, so each failure is tagged with its input
        // seconds.
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(seek_text(c.seconds), c.text);
    }
    // The longest: a sign, 309 digits, the point and two decimals.
    EXPECT_EQ(seek_text(-std::numeric_limits<double>::max()).size(), 313u);
}

TEST(ThumbnailArgs, ExactOrderWithAndWithoutSeekAndBackdrop) {
    // For a clip the -ss pair stands before -i, so the seek applies to the input. The scale filter
    // makes the height 96 and the width 2*round(48*dar), which is always even, and setsar=1 writes
    // square pixels.
    EXPECT_EQ(
        thumbnail_args("/v/clip.mp4", InputKind::Clip, "3.00", "/tmp/t/0.jpg", Backdrop::AsStored),
        (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist",
                                  "file", "-format_whitelist", "mov,mp4,matroska,webm,avi", "-ss",
                                  "3.00", "-i", "/v/clip.mp4", "-frames:v", "1", "-vf",
                                  "scale=w='2*round(48*dar)':h=96:flags=lanczos,setsar=1",
                                  "-update", "1", "/tmp/t/0.jpg"}));
    // A picture given an empty seek text gets no -ss pair at all. Its path, even an empty one,
    // follows -i unchanged. Pictures also get -noautorotate and a width of -2, which keeps the
    // aspect at an even width.
    EXPECT_EQ(
        thumbnail_args("", InputKind::Picture, "", "/tmp/t/1.jpg", Backdrop::AsStored),
        (std::vector<std::string>{
            "-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist", "file",
            "-format_whitelist", "image2,png_pipe,jpeg_pipe,tiff_pipe", "-noautorotate", "-i", "",
            "-frames:v", "1", "-vf", "scale=-2:96:flags=lanczos", "-update", "1", "/tmp/t/1.jpg"}));
    // Backdrop::Black appends a conversion to an alpha format and a premultiply, so transparent
    // areas come out dark in the JPEG.
    const std::string over_black = "scale=-2:96:flags=lanczos,format=gbrap,premultiply=inplace=1";
    EXPECT_EQ(thumbnail_args("/p/a.png", InputKind::Picture, "", "/tmp/t/2.jpg", Backdrop::Black),
              (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y",
                                        "-protocol_whitelist", "file", "-format_whitelist",
                                        "image2,png_pipe,jpeg_pipe,tiff_pipe", "-noautorotate",
                                        "-i", "/p/a.png", "-frames:v", "1", "-vf", over_black,
                                        "-update", "1", "/tmp/t/2.jpg"}));
    // A picture stored turned is turned by the filters alone; every picture is read without the
    // encoder's own turning, whatever its orientation.
    EXPECT_EQ(thumbnail_args("/p/IMG_0001.jpg", InputKind::Picture, "", "/tmp/t/3.jpg",
                             Backdrop::Black, 6),
              (std::vector<std::string>{
                  "-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist", "file",
                  "-format_whitelist", "image2,png_pipe,jpeg_pipe,tiff_pipe", "-noautorotate", "-i",
                  "/p/IMG_0001.jpg", "-frames:v", "1", "-vf", "transpose=clock," + over_black,
                  "-update", "1", "/tmp/t/3.jpg"}));
}

// In a clip's list, -ss and its text sit at indexes 8 and 9, so index 10 being -i proves nothing
// was inserted for the %d in the clip's name.
TEST(ThumbnailArgs, APictureWithAPercentSignIsReadAsThatOneFile) {
    const std::string over_black = "scale=-2:96:flags=lanczos,format=gbrap,premultiply=inplace=1";
    // A picture path holding %d gets -f image2 -pattern_type none before -i, so the name is opened
    // literally and never expanded as a numbered sequence.
    EXPECT_EQ(thumbnail_args("/p/shots%d/f_0001.png", InputKind::Picture, "", "/tmp/t/2.jpg",
                             Backdrop::Black),
              (std::vector<std::string>{"-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-protocol_whitelist",
                                        "file",
                                        "-format_whitelist",
                                        "image2,png_pipe,jpeg_pipe,tiff_pipe",
                                        "-noautorotate",
                                        "-f",
                                        "image2",
                                        "-pattern_type",
                                        "none",
                                        "-i",
                                        "/p/shots%d/f_0001.png",
                                        "-frames:v",
                                        "1",
                                        "-vf",
                                        over_black,
                                        "-update",
                                        "1",
                                        "/tmp/t/2.jpg"}));
    // A clip is never read as a picture pattern, whatever its name.
    EXPECT_EQ(thumbnail_args("/v/50%d.mp4", InputKind::Clip, "1.00", "/tmp/t/3.jpg",
                             Backdrop::AsStored)[10],
              "-i");
}

// The folder's last component carries the id from getpid, so processes running at once get
// different folder names.
TEST(ThumbnailFolder, IsNamedAfterTheProcess) {
    EXPECT_EQ(thumbnail_folder().filename().string(),
              "rlsmith-" + std::to_string(::getpid()) + "-thumbs");
}

} // namespace
} // namespace rs::discovery
