#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "discovery/picture_orientation.h"
#include "discovery/picture_type.h"
#include "records/records.h"
#include "render/concat_list.h"
#include "render/frame_survey.h"

namespace rs::render {

// One picture of a sequence or slideshow shot as the final run reads it: the tick of the render's
// list clock at which it starts within the shot, its file, and what its reader must be (the
// decoder of its format) and do (the turn that shows it as it is meant to be seen).
struct ShotPicture {
    std::uint64_t tick = 0;
    std::filesystem::path path;
    discovery::Orientation orientation = discovery::UPRIGHT;
    discovery::PictureFormat format = discovery::PictureFormat::Png;
    // Whether it may keep transparency in its palette (discovery::PictureHeader's palette_alpha).
    bool palette_alpha = false;
};

// Pictures of one shot that one input of the final run can read: the list reader keeps the
// decoder of its first file for the whole list, and the graph gives an input one turn. Its
// pictures are fitted to the output size and turned there, and the shot's inputs are merged back
// in time order, so each picture is decoded once and turned at the output's size.
struct PictureClass {
    discovery::Orientation orientation = discovery::UPRIGHT;
    discovery::PictureFormat format = discovery::PictureFormat::Png;
    // Positions in the shot's pictures, in time order.
    std::vector<std::size_t> members;
};

// The classes of a shot's pictures (in time order): pictures of one orientation and one format
// share a class, and the classes come in the order of their first pictures.
std::vector<PictureClass> picture_classes(const std::vector<ShotPicture>& pictures);

// What a class's list names: its pictures, each with its tick.
std::vector<ListEntry> class_entries(const std::vector<ShotPicture>& pictures,
                                     const PictureClass& picture_class);

// The pictures of a sequence shot as its lists name them: its first frame (named without a test,
// as the shot's start) and every later frame of its span that exists, each at its distance from the
// first frame in ticks, named in `folder`, stored as `surveyed` tells (upright where it does not).
std::vector<ShotPicture> sequence_pictures(const records::SequenceInfo& cell,
                                           const std::filesystem::path& folder,
                                           const FrameSurvey& surveyed);

// How long each picture of a slideshow lasts, in whole milliseconds (the nearest, at least 1):
// the time the request's `hold` gives it.
std::uint64_t hold_milliseconds(double hold);

// Where slideshow picture `number` (from 0) starts, in ticks of the clock: each picture lasts
// `hold_ms` milliseconds, and its start falls on the nearest output frame, a half going later, as
// the encoder's frame-rate filter places a picture.
std::uint64_t slideshow_tick(std::uint64_t number, std::uint64_t hold_ms, const ListClock& clock);

} // namespace rs::render
