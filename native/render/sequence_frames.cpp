/*
 * Finds a sequence shot's frames on disk from one pass over its folder's listing. read_listing
 * keeps only names that parse as frames within the shot's start and end. frame_entry sorts each
 * kept name as a file, not a file or missing, looking up links and unknown types at their full
 * path. SequenceFrames uses that pass to list the existing frame numbers or to find the lowest
 * frame that is not a file, and builds a frame's path from its number. Both queries return at once
 * when the pad is wider than MAX_FRAME_PAD, and both stop when the stop check answers true.
 */
#include "render/sequence_frames.h"

#include <algorithm>
#include <utility>

#include "discovery/frame_name.h"
#include "platform/entry.h"
#include "platform/folder_listing.h"

using rs::discovery::frame_file_name;
using rs::discovery::frame_number_of;
using rs::discovery::MAX_FRAME_PAD;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

// What stands at a frame's name: a link is judged by what it leads to.
enum class FrameEntry { File, NotAFile, Missing };

// The listing's own type settles regular files, folders and other entries; only links and unknown
// types need the extra lookup below.
FrameEntry frame_entry(const fs::path& dir, const platform::ListedEntry& entry) {
    switch (entry.type) {
    case platform::ListedType::Regular:
        return FrameEntry::File;
    case platform::ListedType::Folder:
    case platform::ListedType::Other:
        return FrameEntry::NotAFile;
    case platform::ListedType::Link:
    case platform::ListedType::Unknown:
        break;
    }
    // A link to a folder or to anything else falls through to NotAFile; a link that leads nowhere
    // is Missing.
    switch (platform::entry_kind(dir / entry.name)) {
    case platform::EntryKind::Regular:
        return FrameEntry::File;
    case platform::EntryKind::Missing:
        return FrameEntry::Missing;
    case platform::EntryKind::Folder:
    case platform::EntryKind::Other:
        break;
    }
    return FrameEntry::NotAFile;
}

// Calls `visit(number, what stands there)` for every entry of the folder that is a frame of the
// shot's span, from one listing. False when `stop` answered true.
template <typename Visit>
bool read_listing(const SequenceInfo& cell, const fs::path& folder, const StopCheck& stop,
                  Visit&& visit) {
    // An empty folder stands for the current directory.
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    Result<platform::FolderListing> listing = platform::FolderListing::open(dir);
    if (!listing) {
        // A folder that cannot be opened yields no frames but counts as a finished walk, not a
        // stop.
        return true;
    }
    while (true) {
        if (stop()) {
            return false;
        }
        std::optional<platform::ListedEntry> entry = listing->next();
        if (!entry) {
            return true;
        }
        std::optional<std::uint64_t> number =
            frame_number_of(entry->name, cell.prefix, cell.pad, cell.ext);
        // Names outside the span are skipped: with start 1 and end 48, a file numbered 49 is never
        // visited.
        if (number && *number >= cell.start && *number <= cell.end) {
            visit(*number, frame_entry(dir, *entry));
        }
    }
}

} // namespace

bool is_sequence(const SequenceInfo& cell) {
    return cell.mode.kind() == ShotKind::Sequence;
}

SequenceFrames::SequenceFrames(const SequenceInfo& cell)
    : SequenceFrames(cell, cell.dir) {
}

SequenceFrames::SequenceFrames(const SequenceInfo& cell, fs::path folder)
    : m_cell(cell)
    , m_folder(std::move(folder)) {
}

fs::path SequenceFrames::path(std::uint64_t number) const {
    return m_folder / frame_file_name(m_cell.prefix, number, m_cell.pad, m_cell.ext);
}

std::optional<std::vector<std::uint64_t>> SequenceFrames::existing(const StopCheck& stop) const {
    std::vector<std::uint64_t> numbers;
    // Names wider than any scanner makes are never written out: they cannot be frames.
    if (m_cell.pad > MAX_FRAME_PAD) {
        return numbers;
    }
    const bool listed =
        read_listing(m_cell, m_folder, stop, [&](std::uint64_t number, FrameEntry entry) {
            if (entry != FrameEntry::Missing) {
                numbers.push_back(number);
            }
        });
    if (!listed) {
        return std::nullopt;
    }
    std::sort(numbers.begin(), numbers.end());
    // Sorting and removing repeats gives increasing numbers, each once, whatever order the listing
    // gave them in.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::optional<fs::path> SequenceFrames::first_not_a_file(const StopCheck& stop) const {
    std::optional<std::uint64_t> first;
    if (m_cell.pad > MAX_FRAME_PAD) {
        return std::nullopt;
    }
    read_listing(m_cell, m_folder, stop, [&](std::uint64_t number, FrameEntry entry) {
        // The listing is not in numeric order, so the lowest not-a-file number seen so far is
        // kept.
        if (entry == FrameEntry::NotAFile && (!first || number < *first)) {
            first = number;
        }
    });
    if (!first) {
        return std::nullopt;
    }
    return path(*first);
}

} // namespace rs::render
