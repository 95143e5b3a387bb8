#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "discovery/picture_orientation.h"
#include "discovery/picture_type.h"

namespace rs::render {

// One input of a shot read in several: the concat list of one class of its pictures, which the
// graph fits, turns by `orientation` and merges back with the others in time order.
struct ClassInput {
    std::filesystem::path list;
    discovery::Orientation orientation = discovery::UPRIGHT;
    // Where the class's first picture starts within the shot, in microseconds.
    std::uint64_t offset = 0;
    // The format of the class's pictures: one decoder reads them all.
    discovery::PictureFormat format = discovery::PictureFormat::Png;
    // Whether a picture of the class may keep transparency in its palette: the class is made
    // RGBA before it is fitted, since the conversion to RGB would drop that transparency.
    bool palette_alpha = false;
};

// What the render thread prepared before the final run, keyed by a shot's index in the request.
struct PreparedInputs {
    // Concat list of a sequence shot with missing frames ("gaps{index}.txt").
    std::map<std::size_t, std::filesystem::path> gap_lists;
    // A short link to the folder of a sequence shot whose frames' paths are too long for the
    // encoder's numbered-picture reader ("frames{index}"); the frames are read through it.
    std::map<std::size_t, std::filesystem::path> frame_folders;
    // A sequence shot whose frames share one orientation other than upright, read as one input
    // and turned by the graph.
    std::map<std::size_t, discovery::Orientation> frame_turns;
    // Shots read as one input per class of their pictures ("pictures{index}-{class}.txt"): every
    // slideshow, and every sequence whose frames are stored in more than one orientation.
    std::map<std::size_t, std::vector<ClassInput>> picture_classes;
    // Sequence shots with a frame that may keep transparency in its palette: every frame is made
    // RGBA before it is fitted, since the conversion to RGB would drop that transparency.
    std::set<std::size_t> palette_alpha;
};

} // namespace rs::render
