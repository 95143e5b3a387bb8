#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "discovery/picture_size.h"

namespace rs::render {

// "{:04}.png": a slideshow picture's number within its shot, from 1.
std::string picture_file_name(std::uint64_t number);

// How one picture run turns its picture: the orientation it is stored in, shown upright, and the
// turn the final run will give it again (the common orientation of a sequence's frames), undone.
struct PictureTurn {
    discovery::Orientation stored = discovery::UPRIGHT;
    discovery::Orientation undone = discovery::UPRIGHT;

    bool any() const { return stored != discovery::UPRIGHT || undone != discovery::UPRIGHT; }
};

// Whether a picture may keep transparency in its palette (discovery::PictureHeader's
// palette_alpha): such a picture is made RGBA before it is fitted, so that what is transparent in
// it shows black.
enum class PaletteAlpha { None, Possible };

// The format a picture run writes: PNG for a slideshow; for a frame of a sequence, the format of
// the sequence, since the encoder reads every frame of a list with one decoder.
enum class PictureCodec { Png, Jpeg, Tiff };

// One normalised picture: fitted inside (or, for 360° output, stretched to) W x H.
std::string picture_graph(std::uint32_t width, std::uint32_t height, bool spherical,
                          const PictureTurn& turn = {}, PaletteAlpha palette = PaletteAlpha::None);
std::vector<std::string> picture_args(const std::string& picture, const std::string& graph,
                                      const std::filesystem::path& output_picture,
                                      PictureCodec codec = PictureCodec::Png);

// One picture of a run that normalises several.
struct PicturePlan {
    std::string picture;
    std::filesystem::path output_picture;
    PictureTurn turn;
    PictureCodec codec = PictureCodec::Png;
    PaletteAlpha palette = PaletteAlpha::None;
};

// One run that normalises several pictures side by side, each read by its own input, through its
// own filter graph into its own file: every picture comes out as its own run would make it.
std::vector<std::string> batch_picture_args(const std::vector<PicturePlan>& plans,
                                            std::uint32_t width, std::uint32_t height,
                                            bool spherical);

} // namespace rs::render
