#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/records.h"

namespace rs::discovery {

// Picture and video names by their extension, in any letter case; a name that starts with '.'
// has no extension.
bool is_picture_name(std::string_view name);
bool is_video_name(std::string_view name);

// The body of the scan_sequence command: dropped folders and files become shots in natural order
// of their labels, with one message for each dropped thing that gave none. Fails only when no
// shot was made.
Result<records::ScanResult> scan_sequence(const std::vector<std::string>& paths);

// One shot from a list of dropped paths (at least one), or the message that says why not.
Result<records::SequenceInfo> resolve_dropped(const std::vector<std::filesystem::path>& paths);

// The paths that are plain files with a picture name, in the given order.
std::vector<std::filesystem::path>
dropped_pictures(const std::vector<std::filesystem::path>& paths);

// A slideshow of every picture in a folder.
Result<records::SequenceInfo> folder_slideshow(const std::filesystem::path& folder);

// A slideshow of the given pictures (at least one), sorted by their file names.
Result<records::SequenceInfo> make_slideshow(std::vector<std::filesystem::path> pictures);

// The message shown when neither a sequence nor a slideshow came out of a dropped thing.
std::string choose_scan_error(std::string sequence_message, std::string slideshow_message);

// The plain files of a folder with a picture (video) name, in listing order.
Result<std::vector<std::filesystem::path>> list_pictures(const std::filesystem::path& folder);
Result<std::vector<std::filesystem::path>> list_videos(const std::filesystem::path& folder);

} // namespace rs::discovery
