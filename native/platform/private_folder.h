#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace rs::platform {

// What becomes of a private folder's contents when it is taken into use.
enum class Contents { Keep, Empty };

// Makes `path` (with any missing parents) a folder that only this user can enter (mode 0700) in
// a place others share, the system temporary folder. A folder of that name is used only when it
// is a real folder (not a link) owned by this user and closed to everyone else; with
// Contents::Empty it is removed and made afresh. Whatever else stands there (a link, a file, a
// folder of another user) is removed when that is possible, else the call fails. A failure
// carries a text meant to follow "Couldn't create a temporary folder: ".
Status private_folder(const std::filesystem::path& path, Contents contents);

// "rlsmith-{pid}-{purpose}" in the system temporary folder: where this process keeps the files of
// one purpose ("thumbs", "render"). The process id keeps two running copies apart.
std::filesystem::path process_temp_folder(std::string_view purpose);

} // namespace rs::platform
