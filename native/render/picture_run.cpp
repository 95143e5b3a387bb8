#include "render/picture_run.h"

#include "discovery/input_limits.h"
#include "discovery/picture_input.h"
#include "discovery/picture_orientation.h"
#include "platform/system.h"

using rs::discovery::input_limits;
using rs::discovery::InputKind;
using rs::discovery::single_picture_input;
using rs::discovery::turned_back_filter;
using rs::discovery::upright_filter;

namespace fs = std::filesystem;

namespace rs::render {

std::string picture_file_name(std::uint64_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return digits + ".png";
}

std::string picture_graph(std::uint32_t width, std::uint32_t height, bool spherical,
                          const PictureTurn& turn) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const char* aspect = spherical ? "" : ":force_original_aspect_ratio=decrease";
    const std::string upright = upright_filter(turn.stored);
    const std::string back = turned_back_filter(turn.undone);
    // Fitted and placed on black in RGB, keeping any transparency until the picture is in its
    // place; then blended onto black. An opaque picture is never blended. The pixels are square
    // whatever the fit or the stretch made of them.
    std::string placed;
    if (!spherical) {
        placed = "pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:color=black,";
    }
    return "[0:v]" + (upright.empty() ? "" : upright + ",") + "scale=" + w + ":" + h + aspect +
           ":flags=lanczos+accurate_rnd+full_chroma_int,format=rgb24|rgba," + placed +
           "scale=alphablend=uniform_color,format=rgb24,setsar=1" +
           (back.empty() ? "" : "," + back) + "[v]";
}

std::vector<std::string> picture_args(const std::string& picture, const std::string& graph,
                                      const fs::path& output_picture, const PictureTurn& turn,
                                      PictureCodec codec) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
    for (std::string& option : input_limits(InputKind::Picture)) {
        args.push_back(std::move(option));
    }
    if (turn.any()) {
        // The graph's turn is the only one: the encoder's own would come on top of it.
        args.emplace_back("-noautorotate");
    }
    const std::vector<std::string> input = single_picture_input(picture);
    args.insert(args.end(), input.begin(), input.end());
    // "-update 1" writes the one picture under its own name even when the temporary folder's
    // path holds a '%', which the picture writer would otherwise read as a number pattern.
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-frames:v", "1", "-c:v"});
    switch (codec) {
    case PictureCodec::Png:
        // The picture is read once by the final run, so the quickest compression pays: it writes
        // files hardly larger than the default one, in a fraction of its time.
        args.insert(args.end(), {"png", "-compression_level", "1"});
        break;
    case PictureCodec::Jpeg:
        // The frame is already at its size in the video; at the finest quantiser and without
        // colour subsampling this generation adds no loss the video's own coding would keep.
        args.insert(args.end(), {"mjpeg", "-pix_fmt", "yuvj444p", "-qmin", "1", "-q:v", "1"});
        break;
    case PictureCodec::Tiff:
        args.emplace_back("tiff");
        break;
    }
    args.insert(args.end(), {"-update", "1", platform::path_text(output_picture)});
    return args;
}

} // namespace rs::render
