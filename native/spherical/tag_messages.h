/*
 * Fixed sentences returned as failure text by the tagging code. The file scan uses the index ones;
 * tag_moov uses the damaged, sample-description and track-lost ones. insert_in_box refuses with
 * the structure or the box-too-large one.
 */
#pragma once

namespace rs::spherical {

// The sentences a person reads when a 360° video could not be tagged.
inline constexpr const char* MESSAGE_STRUCTURE =
    "The video file's structure isn't what was expected, so it wasn't tagged as 360°.";
inline constexpr const char* MESSAGE_NO_INDEX =
    "The video has no index (moov), so it can't be tagged as 360°.";
inline constexpr const char* MESSAGE_INDEX_NOT_LAST =
    "The video's index isn't at the end of the file, so it wasn't tagged as 360°.";
inline constexpr const char* MESSAGE_INDEX_TOO_LARGE =
    "The video's index is unusually large, so it wasn't tagged as 360°.";
inline constexpr const char* MESSAGE_INDEX_DAMAGED = "The video's index is damaged.";
inline constexpr const char* MESSAGE_NO_VIDEO_TRACK = "No video track was found to tag as 360°.";
inline constexpr const char* MESSAGE_NO_SAMPLE_DESCRIPTION =
    "Couldn't find the video's sample description.";
// Returned when the sample entry chain cannot be found again after sv3d was inserted.
inline constexpr const char* MESSAGE_TRACK_LOST = "Couldn't find the video track again.";
inline constexpr const char* MESSAGE_BOX_TOO_LARGE = "A box in the video is too large to tag.";

} // namespace rs::spherical
