/*
 * Lays out the pictures of a sequence or slideshow shot as the final run reads them.
 * sequence_pictures lists a sequence's frames from a FrameSurvey, and picture_classes groups
 * positions in such a list by orientation and format. class_entries turns one group into list
 * entries of tick and path. hold_milliseconds and slideshow_tick place slideshow pictures on the
 * list clock.
 */
#include "render/picture_classes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "render/sequence_frames.h"
#include "render/whole_count.h"

namespace rs::render {

std::vector<PictureClass> picture_classes(const std::vector<ShotPicture>& pictures) {
    std::vector<PictureClass> classes;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const ShotPicture& picture = pictures[i];
        // A picture joins the first class with its pair: pictures with pairs A, B, A give two
        // classes, holding positions [0, 2] and [1].
        auto found = std::find_if(classes.begin(), classes.end(), [&](const PictureClass& c) {
            return c.orientation == picture.orientation && c.format == picture.format;
        });
        if (found == classes.end()) {
            classes.push_back({picture.orientation, picture.format, {}});
            // push_back may reallocate, so the iterator is taken again; the new class is last.
            found = classes.end() - 1;
        }
        found->members.push_back(i);
    }
    return classes;
}

std::vector<ListEntry> class_entries(const std::vector<ShotPicture>& pictures,
                                     const PictureClass& picture_class) {
    std::vector<ListEntry> entries;
    entries.reserve(picture_class.members.size());
    for (std::size_t member : picture_class.members) {
        entries.push_back({pictures[member].tick, pictures[member].path});
    }
    return entries;
}

std::vector<ShotPicture> sequence_pictures(const records::SequenceInfo& cell,
                                           const std::filesystem::path& folder,
                                           const FrameSurvey& surveyed) {
    std::optional<discovery::PictureType> type = discovery::picture_type(cell.ext);
    const discovery::PictureFormat format = type ? type->format : discovery::PictureFormat::Png;
    const SequenceFrames frames(cell, folder);
    auto picture = [&](std::uint64_t number, discovery::Orientation orientation) {
        return ShotPicture{number - cell.start, frames.path(number), orientation, format,
                           surveyed.palette_alpha};
    };
    // The first frame is always listed at tick 0, even if no file for it is present; its
    // orientation is set below only when it was surveyed.
    std::vector<ShotPicture> pictures{picture(cell.start, discovery::UPRIGHT)};
    for (std::size_t i = 0; i < surveyed.present.size(); ++i) {
        const std::uint64_t number = surveyed.present[i];
        const discovery::Orientation orientation =
            i < surveyed.orientations.size() ? surveyed.orientations[i] : discovery::UPRIGHT;
        if (number == cell.start) {
            pictures.front().orientation = orientation;
        } else if (number > cell.start && number <= cell.end) {
            pictures.push_back(picture(number, orientation));
        }
    }
    return pictures;
}

std::uint64_t hold_milliseconds(double hold) {
    return nearest_count(hold * 1000.0);
}

std::uint64_t slideshow_tick(std::uint64_t number, std::uint64_t hold_ms, const ListClock& clock) {
    // Beyond 2^62 frames no video reaches.
    constexpr long double LATEST = 1ULL << 62;
    // Example: number 3, hold_ms 2000, num 25, den 1 gives 3*2000*25/1000 = 150 ticks.
    const long double frames =
        static_cast<long double>(number) * hold_ms * clock.num / (1000.0L * clock.den);
    // The value is clamped before rounding, so the conversion to uint64 cannot overflow.
    return static_cast<std::uint64_t>(std::llround(std::min(frames, LATEST)));
}

} // namespace rs::render
