/*
 * Checks the encoder command lines that prepare still pictures. picture_graph builds the filter
 * graph that fits or stretches a picture to the output size. picture_args puts one graph into a
 * run with one input and one output, and batch_picture_args puts several pictures in one run with
 * position-numbered inputs, graphs and outputs. picture_file_name names the output files. Each
 * expected command is compared whole, so a changed option or a changed order fails these tests.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/picture_run.h"

namespace rs::render {
namespace {

TEST(PictureRun, GraphFitsInsideOrStretches) {
    // With false as the third argument, scale keeps the aspect ratio and pad centres the picture
    // on black at the full size. The fitted picture may be rgb24 or rgba; alphablend then flattens
    // any alpha before format=rgb24, and setsar=1 marks the pixels square.
    EXPECT_EQ(picture_graph(1920, 1082, false),
              "[0:v]scale=1920:1082:force_original_aspect_ratio=decrease:flags=lanczos+accurate_rnd"
              "+full_chroma_int,format=rgb24|rgba,pad=1920:1082:(ow-iw)/2:(oh-ih)/2:color=black,"
              "scale=alphablend=uniform_color,format=rgb24,setsar=1[v]");
    // With true, scale goes straight to the size and no pad is added.
    EXPECT_EQ(picture_graph(3840, 1920, true),
              "[0:v]scale=3840:1920:flags=lanczos+accurate_rnd+full_chroma_int,format=rgb24|rgba,"
              "scale=alphablend=uniform_color,format=rgb24,setsar=1[v]");
    // A picture whose transparency may lie in its palette is fitted as RGBA.
    EXPECT_EQ(picture_graph(64, 48, false, {}, PaletteAlpha::Possible),
              "[0:v]scale=64:48:force_original_aspect_ratio=decrease:flags=lanczos+accurate_rnd"
              "+full_chroma_int,format=rgba,pad=64:48:(ow-iw)/2:(oh-ih)/2:color=black,"
              "scale=alphablend=uniform_color,format=rgb24,setsar=1[v]");
}

TEST(PictureRun, ArgumentsInOrder) {
    // Inputs are limited to the file protocol and the listed image formats, and -noautorotate
    // comes before -i. The output is a single PNG frame written with -update 1. The path with a
    // quote and a space is expected as one argument, neither quoted nor escaped.
    const std::vector<std::string> expected = {"-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-y",
                                               "-protocol_whitelist",
                                               "file",
                                               "-format_whitelist",
                                               "image2,png_pipe,jpeg_pipe,tiff_pipe",
                                               "-noautorotate",
                                               "-i",
                                               "/pics/it's here.JPG",
                                               "-filter_complex",
                                               "GRAPH",
                                               "-map",
                                               "[v]",
                                               "-frames:v",
                                               "1",
                                               "-c:v",
                                               "png",
                                               "-compression_level",
                                               "1",
                                               "-update",
                                               "1",
                                               "/tmp/rlsmith-1-render/s2/0003.png"};
    EXPECT_EQ(picture_args("/pics/it's here.JPG", "GRAPH", "/tmp/rlsmith-1-render/s2/0003.png"),
              expected);
}

TEST(PictureRun, APictureWithAPercentSignIsReadAsThatOneFile) {
    // Only because the input holds a '%' do -f image2 and -pattern_type none appear before its -i;
    // the output path with '%d' gets no added options.
    const std::vector<std::string> expected = {"-hide_banner",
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
                                               "/shots%d/a.png",
                                               "-filter_complex",
                                               "GRAPH",
                                               "-map",
                                               "[v]",
                                               "-frames:v",
                                               "1",
                                               "-c:v",
                                               "png",
                                               "-compression_level",
                                               "1",
                                               "-update",
                                               "1",
                                               "/tmp/r%d/s0/0001.png"};
    EXPECT_EQ(picture_args("/shots%d/a.png", "GRAPH", "/tmp/r%d/s0/0001.png"), expected);
}

TEST(PictureRun, OneRunForSeveralPicturesKeepsEachApart) {
    // Each picture has its own input options, its own graph from its own input and its own
    // output, in the order of the pictures. Every picture is read without the encoder's own
    // turning, whether the graph turns it or not.
    const std::vector<PicturePlan> plans = {
        {"/pics/a.jpg", "/tmp/r/s0/0001.png", {}, PictureCodec::Png},
        {"/pics/50%/b.jpg", "/tmp/r/s0/0002.png", {6, 1}, PictureCodec::Png},
        {"/pics/c.png", "/tmp/r/s0/0003.png", {}, PictureCodec::Png, PaletteAlpha::Possible}};
    // The batch form alone adds -filter_complex_threads 1 after -y. Each input repeats its own
    // whitelists and -noautorotate, and only the '%' path gains the image2 options. Graphs are
    // numbered by position: plan 1 reads [1:v] and labels [v1], and each output maps its own
    // label. Plan 1's {6, 1} puts transpose=clock before scaling, and plan 2's
    // PaletteAlpha::Possible narrows its fitted format to rgba.
    const std::vector<std::string> expected = {
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-filter_complex_threads",
        "1",
        "-protocol_whitelist",
        "file",
        "-format_whitelist",
        "image2,png_pipe,jpeg_pipe,tiff_pipe",
        "-noautorotate",
        "-i",
        "/pics/a.jpg",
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
        "/pics/50%/b.jpg",
        "-protocol_whitelist",
        "file",
        "-format_whitelist",
        "image2,png_pipe,jpeg_pipe,tiff_pipe",
        "-noautorotate",
        "-i",
        "/pics/c.png",
        "-filter_complex",
        "[0:v]scale=64:48:force_original_aspect_ratio=decrease:flags=lanczos+accurate_rnd+full_"
        "chroma_int,format=rgb24|rgba,pad=64:48:(ow-iw)/2:(oh-ih)/2:color=black,scale=alphablend="
        "uniform_color,format=rgb24,setsar=1[v0]",
        "-filter_complex",
        "[1:v]transpose=clock,scale=64:48:force_original_aspect_ratio=decrease:flags=lanczos+"
        "accurate_rnd+full_chroma_int,format=rgb24|rgba,pad=64:48:(ow-iw)/2:(oh-ih)/2:color=black,"
        "scale=alphablend=uniform_color,format=rgb24,setsar=1[v1]",
        "-filter_complex",
        "[2:v]scale=64:48:force_original_aspect_ratio=decrease:flags=lanczos+accurate_rnd+full_"
        "chroma_int,format=rgba,pad=64:48:(ow-iw)/2:(oh-ih)/2:color=black,scale=alphablend="
        "uniform_color,format=rgb24,setsar=1[v2]",
        "-map",
        "[v0]",
        "-frames:v",
        "1",
        "-c:v",
        "png",
        "-compression_level",
        "1",
        "-update",
        "1",
        "/tmp/r/s0/0001.png",
        "-map",
        "[v1]",
        "-frames:v",
        "1",
        "-c:v",
        "png",
        "-compression_level",
        "1",
        "-update",
        "1",
        "/tmp/r/s0/0002.png",
        "-map",
        "[v2]",
        "-frames:v",
        "1",
        "-c:v",
        "png",
        "-compression_level",
        "1",
        "-update",
        "1",
        "/tmp/r/s0/0003.png"};
    // The size 64 by 48 and the false flag apply to every graph in the run.
    EXPECT_EQ(batch_picture_args(plans, 64, 48, false), expected);
}

TEST(PictureRun, FileNamesAreFourDigitsAtLeast) {
    // Numbers are zero-padded to four digits; 10000 needs five and keeps all of them.
    EXPECT_EQ(picture_file_name(1), "0001.png");
    EXPECT_EQ(picture_file_name(9999), "9999.png");
    EXPECT_EQ(picture_file_name(10000), "10000.png");
}

} // namespace
} // namespace rs::render
