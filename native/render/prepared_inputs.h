#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace rs::render {

// What the render thread prepared before the final run, keyed by a shot's index in the request.
struct PreparedInputs {
    // Folder of a slideshow shot's normalised pictures ("s{index}").
    std::map<std::size_t, std::filesystem::path> picture_folders;
    // Concat list of a sequence shot with missing frames ("gaps{index}.txt").
    std::map<std::size_t, std::filesystem::path> gap_lists;
    // A short link to the folder of a sequence shot whose frames' paths are too long for the
    // encoder's numbered-picture reader ("frames{index}"); the frames are read through it.
    std::map<std::size_t, std::filesystem::path> frame_folders;
    // Sequence shots whose frames carry orientations: turned in the graph by these filters
    // (empty when the frames' common one is upright).
    std::map<std::size_t, std::string> frame_turns;
    // Sequence shots with a frame that may keep transparency in its palette: every frame is made
    // RGBA before it is fitted, since the conversion to RGB would drop that transparency.
    std::set<std::size_t> palette_alpha;
};

} // namespace rs::render
