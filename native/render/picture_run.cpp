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

namespace {

// The graph of one picture, from its input to its output label.
std::string labelled_graph(const std::string& input, const std::string& output, std::uint32_t width,
                           std::uint32_t height, bool spherical, const PictureTurn& turn,
                           PaletteAlpha palette) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const char* aspect = spherical ? "" : ":force_original_aspect_ratio=decrease";
    const std::string upright = upright_filter(turn.stored);
    const std::string back = turned_back_filter(turn.undone);
    // Fitted and placed on black in RGB, keeping any transparency until the picture is in its
    // place; then blended onto black. An opaque picture is never blended. The pixels are square
    // whatever the fit or the stretch made of them. A picture that may keep transparency in its
    // palette is fitted as RGBA, since its conversion to RGB would drop that transparency.
    const char* fitted = palette == PaletteAlpha::Possible ? "rgba" : "rgb24|rgba";
    std::string placed;
    if (!spherical) {
        placed = "pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:color=black,";
    }
    return input + (upright.empty() ? "" : upright + ",") + "scale=" + w + ":" + h + aspect +
           ":flags=lanczos+accurate_rnd+full_chroma_int,format=" + fitted + "," + placed +
           "scale=alphablend=uniform_color,format=rgb24,setsar=1" +
           (back.empty() ? "" : "," + back) + output;
}

void append_input(std::vector<std::string>& args, const std::string& picture) {
    // The graph's turn is the only one: the picture is read without the encoder's own.
    for (std::string& option : input_limits(InputKind::Picture)) {
        args.push_back(std::move(option));
    }
    const std::vector<std::string> input = single_picture_input(picture);
    args.insert(args.end(), input.begin(), input.end());
}

// The one frame of a graph's output, written in the codec to the output picture.
void append_output(std::vector<std::string>& args, const std::string& label, PictureCodec codec,
                   const fs::path& output_picture) {
    // "-update 1" writes the one picture under its own name even when the temporary folder's
    // path holds a '%', which the picture writer would otherwise read as a number pattern.
    args.insert(args.end(), {"-map", label, "-frames:v", "1", "-c:v"});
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
}

} // namespace

std::string picture_graph(std::uint32_t width, std::uint32_t height, bool spherical,
                          const PictureTurn& turn, PaletteAlpha palette) {
    return labelled_graph("[0:v]", "[v]", width, height, spherical, turn, palette);
}

std::vector<std::string> picture_args(const std::string& picture, const std::string& graph,
                                      const fs::path& output_picture, PictureCodec codec) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
    append_input(args, picture);
    args.insert(args.end(), {"-filter_complex", graph});
    append_output(args, "[v]", codec, output_picture);
    return args;
}

std::vector<std::string> batch_picture_args(const std::vector<PicturePlan>& plans,
                                            std::uint32_t width, std::uint32_t height,
                                            bool spherical) {
    // Each picture's graph runs in a thread of its own; cutting each into slices for more threads
    // would only add to the work.
    std::vector<std::string> args{
        "-hide_banner", "-loglevel", "error", "-y", "-filter_complex_threads", "1"};
    for (const PicturePlan& plan : plans) {
        append_input(args, plan.picture);
    }
    // A graph of its own for each picture, so that each is filtered in its own thread.
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const std::string n = std::to_string(i);
        args.insert(args.end(), {"-filter_complex",
                                 labelled_graph("[" + n + ":v]", "[v" + n + "]", width, height,
                                                spherical, plans[i].turn, plans[i].palette)});
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        append_output(args, "[v" + std::to_string(i) + "]", plans[i].codec,
                      plans[i].output_picture);
    }
    return args;
}

} // namespace rs::render
