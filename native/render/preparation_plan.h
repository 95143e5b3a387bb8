#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "records/records.h"
#include "render/concat_list.h"
#include "render/frame_survey.h"
#include "render/picture_classes.h"
#include "render/prepared_inputs.h"

namespace rs::render {

// What the render read of the shots' pictures before it plans: every sequence's frames as they
// are stored, and every slideshow's pictures as the check found them (their ticks not yet set),
// keyed by the shot's index in the request.
struct PictureSurvey {
    std::map<std::size_t, FrameSurvey> sequences;
    std::map<std::size_t, std::vector<ShotPicture>> slideshows;
};

// A link the render makes in its temporary folder to the folder of a sequence too deep for the
// encoder's numbered-picture reader.
struct FolderLink {
    std::filesystem::path link;
    std::filesystem::path target;
};

// A concat list of one class of a shot's pictures, as the list's text will name them.
struct PictureList {
    std::filesystem::path file;
    std::vector<ListEntry> entries;
    std::uint64_t end_tick = 0;
    ListEnd end = ListEnd::LastPictureOnce;
};

// The gap list of a sequence with missing frames: its frames, read through `folder`, of which
// `present` exist.
struct GapList {
    std::filesystem::path file;
    std::size_t shot = 0;
    std::filesystem::path folder;
    std::vector<std::uint64_t> present;
};

// Everything the render makes before the final run, and how the final run then reads each shot.
struct PreparationPlan {
    std::vector<FolderLink> links;
    std::vector<PictureList> picture_lists;
    std::vector<GapList> gap_lists;
    PreparedInputs inputs;
};

// The plan for a request, from what the survey read; its files are named in `temp_folder`.
//
// A sequence is read through a short link to its folder when its frames' paths are too long for
// the numbered-picture reader. Its frames are split into classes by the orientation they are
// stored in: with one class the shot is one input, turned by the graph when the class is not
// upright, read through its numbered pattern or, with frames missing, a gap list; with several,
// each class is one list whose pictures the graph fits and turns before it merges them back in
// time order. Every slideshow is read in classes of one orientation and one format, each
// picture lasting the request's `hold`. Nothing is read or written here.
PreparationPlan plan_preparation(const records::RenderOptions& options, const PictureSurvey& survey,
                                 const std::filesystem::path& temp_folder);

} // namespace rs::render
