#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "records/records.h"
#include "render/stop_check.h"

namespace rs::render {

bool is_sequence(const records::SequenceInfo& cell);

// The frames of one sequence shot as they lie on disk: the path of frame N, the frames that
// exist, and one walk over them. Every walk reads the folder's listing once, so its cost follows
// the entries that exist, never the span of numbers between them; and it asks `stop` before each
// entry it reads and each frame it visits, which costs nothing beside reading a file's name.
class SequenceFrames {
public:
    // The shot's frames in its own folder.
    explicit SequenceFrames(const records::SequenceInfo& cell);
    // The shot's frames read through `folder`, such as a short link to its folder.
    SequenceFrames(const records::SequenceInfo& cell, std::filesystem::path folder);

    // Where frame `number` lies, whether or not it exists.
    std::filesystem::path path(std::uint64_t number) const;

    // The numbers of the span whose file name has an entry in the folder, of any kind but a link
    // that leads nowhere, in increasing order. Empty when the folder cannot be listed; nothing
    // when `stop` answered true.
    std::optional<std::vector<std::uint64_t>> existing(const StopCheck& stop) const;

    // The frame, lowest number first, that stands in the folder but is not an ordinary file (a
    // named pipe, a device, a folder, or a link to one of these). Nothing when every frame is a
    // file, when the folder cannot be listed, or when `stop` answered true.
    std::optional<std::filesystem::path> first_not_a_file(const StopCheck& stop) const;

    // Calls `visit(number, path)` for each existing frame in increasing order, until it answers
    // true. False when `stop` ended the walk.
    template <typename Visit>
    bool walk(const StopCheck& stop, Visit&& visit) const {
        std::optional<std::vector<std::uint64_t>> numbers = existing(stop);
        if (!numbers) {
            return false;
        }
        for (std::uint64_t number : *numbers) {
            if (stop()) {
                return false;
            }
            if (visit(number, path(number))) {
                return true;
            }
        }
        return true;
    }

private:
    const records::SequenceInfo& m_cell;
    std::filesystem::path m_folder;
};

} // namespace rs::render
