#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "discovery/encoder.h"
#include "discovery/input_limits.h"
#include "discovery/picture_size.h"
#include "records/records.h"

namespace rs::discovery {

// "rlsmith-{pid}-thumbs" in the system temporary folder; holds thumbnails until the window closes.
std::filesystem::path thumbnail_folder();

// Makes a 96-pixel-high JPEG preview of one shot in the thumbnail folder and answers its path.
// The folder is private to this user; a run that takes longer than `limit` is ended.
Result<std::string> thumbnail(const records::SequenceInfo& cell,
                              std::chrono::milliseconds limit = ENCODER_WAIT_LIMIT);

// What shows through the transparent parts of a thumbnail: the render lays pictures over black
// and uses a clip's frames as they are, and the thumbnail shows a shot the way the video will.
enum class Backdrop { AsStored, Black };

// The encoder's arguments for one thumbnail; `seek` is empty when the input is not sought. A
// picture stored in another orientation than upright is turned as it is meant to be seen.
std::vector<std::string> thumbnail_args(const std::string& input, InputKind kind,
                                        const std::string& seek,
                                        const std::filesystem::path& output, Backdrop backdrop,
                                        Orientation orientation = UPRIGHT);

// A seek position in seconds with exactly two decimals, halves going to the even neighbour.
std::string seek_text(double seconds);

} // namespace rs::discovery
