/*
 * Turns dropped paths into shots. Each dropped folder becomes a frame sequence, a slideshow of its
 * pictures, or one shot per video in it, and each dropped video is probed on its own. Loose
 * dropped pictures are gathered and resolved together after the loop into one sequence or
 * slideshow. Each dropped thing that yields nothing adds a message to skipped, and the call fails
 * only when no shot came out. The shots are finally ordered naturally by their cell_sort_label.
 */
#include "discovery/scan.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "discovery/file_name_parts.h"
#include "discovery/frame_name.h"
#include "discovery/name_check.h"
#include "discovery/natural_order.h"
#include "discovery/output_naming.h"
#include "discovery/picture_size.h"
#include "discovery/picture_type.h"
#include "discovery/sequence_finder.h"
#include "discovery/video_probe.h"
#include "platform/entry.h"
#include "platform/folder_listing.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "platform/utf8_text.h"

using rs::records::ScanResult;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::discovery {

namespace {

using Path = std::filesystem::path;

constexpr const char* NO_PICTURES = "No PNG, JPEG, TIFF or TGA pictures were found there.";
constexpr const char* NOT_PICTURES = "Those aren't PNG, JPEG, TIFF or TGA pictures.";
constexpr const char* NOTHING_USABLE = "Nothing usable was dropped.";

// Unreadable covers paths whose metadata cannot be read (EntryKind::Missing).
enum class Kind { Folder, File, Other, Unreadable };

// Links are followed; a path whose metadata cannot be read is neither a folder nor a file.
Kind kind_of(const Path& path) {
    switch (platform::entry_kind(path)) {
    case platform::EntryKind::Folder:
        return Kind::Folder;
    case platform::EntryKind::Regular:
        return Kind::File;
    case platform::EntryKind::Other:
        return Kind::Other;
    case platform::EntryKind::Missing:
        break;
    }
    return Kind::Unreadable;
}

// The extension of a name that is not hidden; a hidden name counts as no file of any kind.
std::optional<std::string_view> visible_extension(std::string_view name) {
    // A hidden name such as ".png" yields no extension, so it is never a picture or a video.
    if (name.empty() || name.front() == '.') {
        return std::nullopt;
    }
    return name_extension(name);
}

bool extension_in(std::string_view name, std::initializer_list<std::string_view> extensions) {
    std::optional<std::string_view> ext = visible_extension(name);
    if (!ext) {
        return false;
    }
    // Lowered first so "MP4" matches "mp4"; the listed extensions must therefore be lower case.
    std::string lowered = ascii_lower(*ext);
    return std::find(extensions.begin(), extensions.end(), lowered) != extensions.end();
}

Result<std::vector<Path>> list_named(const Path& folder, bool (*wanted)(std::string_view)) {
    Result<platform::FolderListing> listing = platform::FolderListing::open(folder);
    if (!listing) {
        return fail(listing.error());
    }
    std::vector<Path> found;
    while (std::optional<platform::ListedEntry> entry = listing->next()) {
        std::string_view name = entry->name;
        // The name test is cheap and comes first, so metadata is only read for candidates.
        if (!wanted(platform::lossy_utf8(name))) {
            continue;
        }
        Path path = folder / std::string(name);
        // Only regular files, after links are followed, are kept; a folder named like a picture is
        // skipped.
        if (kind_of(path) == Kind::File) {
            found.push_back(std::move(path));
        }
    }
    return found;
}

void sort_by_file_name(std::vector<Path>& paths) {
    // Each name's text is computed once before sorting rather than in every comparison, and the
    // stable sort keeps listing order for names natural_cmp calls equal.
    std::vector<std::pair<std::string, Path>> keyed;
    keyed.reserve(paths.size());
    for (Path& path : paths) {
        keyed.emplace_back(platform::file_name_text(path), std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return natural_cmp(a.first, b.first) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        paths[i] = std::move(keyed[i].second);
    }
}

// A clip whose path could never be opened again from its text, or that could change the
// structure of what the encoder is given, is refused before it is probed.
void usable_video(const Path& path, std::vector<SequenceInfo>& cells,
                  std::vector<std::string>& skipped) {
    // A path that cannot be used adds its message to skipped and is never probed.
    if (std::optional<std::string> problem = unusable_path_message(path.native())) {
        skipped.push_back(std::move(*problem));
        return;
    }
    probe_video(path, cells, skipped);
}

Result<SequenceInfo> resolve_one(const Path& path) {
    Result<SequenceInfo> sequence = find_sequence(path);
    if (sequence) {
        return sequence;
    }
    // The sequence's message is kept so it can compete with a slideshow's message below.
    std::string sequence_message = sequence.error();
    if (kind_of(path) == Kind::Folder) {
        Result<SequenceInfo> slideshow = folder_slideshow(path);
        if (slideshow) {
            return slideshow;
        }
        return fail(choose_scan_error(sequence_message, slideshow.error()));
    }
    // A picture that is not a numbered frame, such as holiday.jpg, makes a slideshow of every
    // picture in its folder, not of itself alone.
    if (is_picture_name(platform::file_name_text(path))) {
        Result<SequenceInfo> slideshow = folder_slideshow(platform::folder_of(path));
        if (slideshow) {
            return slideshow;
        }
        return fail(choose_scan_error(sequence_message, slideshow.error()));
    }
    return fail(sequence_message);
}

} // namespace

bool is_picture_name(std::string_view name) {
    std::optional<std::string_view> ext = visible_extension(name);
    return ext && is_picture_extension(*ext);
}

bool is_video_name(std::string_view name) {
    return extension_in(name, {"mp4", "m4v", "mov", "avi", "mkv", "webm"});
}

Result<std::vector<Path>> list_pictures(const Path& folder) {
    return list_named(folder, is_picture_name);
}

Result<std::vector<Path>> list_videos(const Path& folder) {
    return list_named(folder, is_video_name);
}

std::vector<Path> dropped_pictures(const std::vector<Path>& paths) {
    std::vector<Path> kept;
    for (const Path& path : paths) {
        if (kind_of(path) == Kind::File && is_picture_name(platform::file_name_text(path))) {
            kept.push_back(path);
        }
    }
    return kept;
}

std::string choose_scan_error(std::string sequence_message, std::string slideshow_message) {
    // A slideshow message starting with "No " (NO_PICTURES) means the folder had no pictures at
    // all, so the sequence's message says more; any other slideshow failure is reported instead.
    if (slideshow_message.starts_with("No ")) {
        return sequence_message;
    }
    return slideshow_message;
}

Result<SequenceInfo> folder_slideshow(const Path& folder) {
    Result<std::vector<Path>> pictures = list_pictures(folder);
    // A folder that cannot be listed also fails with NO_PICTURES.
    if (!pictures || pictures->empty()) {
        return fail(NO_PICTURES);
    }
    return make_slideshow(std::move(*pictures));
}

Result<SequenceInfo> make_slideshow(std::vector<Path> pictures) {
    // Sorted first so the first picture is first by natural name, for example pic2 before pic10.
    sort_by_file_name(pictures);
    for (const Path& picture : pictures) {
        // One unusable path fails the whole slideshow.
        if (std::optional<std::string> problem = unusable_path_message(picture.native())) {
            return fail(*problem);
        }
    }
    const Path& first = pictures.front();
    // Only the first picture must read; the others are only compared with it.
    Result<PictureSize> first_size = picture_size(first);
    if (!first_size) {
        return fail("Couldn't read " + platform::file_name_text(first) + ": " + first_size.error());
    }
    bool mismatch = false;
    // Stops at the first readable picture whose size differs; a picture that fails to read never
    // counts as a mismatch.
    for (std::size_t i = 1; i < pictures.size() && !mismatch; ++i) {
        Result<PictureSize> size = picture_size(pictures[i]);
        mismatch = size && !(*size == *first_size);
    }

    Path folder = platform::folder_of(first);
    std::string folder_name = platform::file_name_text(folder);
    std::string first_name = platform::file_name_text(first);
    std::optional<std::string_view> ext = name_extension(first_name);

    SequenceInfo info;
    info.dir = platform::path_text(folder);
    // A slideshow has no prefix or padding and is numbered 1 to N with nothing missing; five
    // pictures give start 1, end 5, count 5.
    info.prefix = "";
    info.pad = 0;
    // The extension is taken from the first picture alone.
    info.ext = ext ? std::string(*ext) : std::string();
    info.start = 1;
    info.end = pictures.size();
    info.count = pictures.size();
    info.missing = 0;
    info.width = first_size->width;
    info.height = first_size->height;
    info.first_frame = platform::path_text(first);
    info.default_output = platform::path_text(
        unique_output_path(folder, folder_name.empty() ? std::string("slideshow") : folder_name));
    info.other_sequences = 0;
    info.size_mismatch = mismatch;
    info.mode = ShotKind::Slideshow;
    info.files.reserve(pictures.size());
    for (const Path& picture : pictures) {
        info.files.push_back(platform::path_text(picture));
    }
    return info;
}

Result<SequenceInfo> resolve_dropped(const std::vector<Path>& paths) {
    // A single path is resolved alone, whether it is a folder or a file.
    if (paths.size() == 1) {
        return resolve_one(paths.front());
    }
    std::vector<Path> kept = dropped_pictures(paths);
    if (kept.empty()) {
        // When no pictures were dropped, only the first folder in the given order is resolved and
        // the rest are ignored.
        for (const Path& path : paths) {
            if (kind_of(path) == Kind::Folder) {
                return resolve_one(path);
            }
        }
        return fail(NOT_PICTURES);
    }
    if (kept.size() == 1) {
        return resolve_one(kept.front());
    }
    std::optional<FrameGroupKey> key = frame_name_key(kept.front());
    // Pictures without a frame name cannot form a sequence.
    if (!key) {
        return make_slideshow(std::move(kept));
    }
    // A path without a key never equals the first key, so one such path turns the pictures into a
    // slideshow.
    bool one_group = std::all_of(kept.begin() + 1, kept.end(),
                                 [&](const Path& path) { return frame_name_key(path) == key; });
    if (one_group) {
        // find_sequence takes the whole group from the folder, including frames of that group that
        // were not dropped.
        return find_sequence(kept.front());
    }
    return make_slideshow(std::move(kept));
}

Result<ScanResult> scan_sequence(const std::vector<std::string>& paths) {
    std::vector<SequenceInfo> cells;
    std::vector<std::string> skipped;
    std::vector<Path> pictures;

    for (const std::string& text : paths) {
        Path path(text);
        if (kind_of(path) == Kind::Folder) {
            // A folder tries a sequence or slideshow first; only when that fails are its videos
            // used.
            Result<SequenceInfo> found = resolve_dropped({path});
            if (found) {
                cells.push_back(std::move(*found));
                continue;
            }
            Result<std::vector<Path>> videos = list_videos(path);
            if (!videos || videos->empty()) {
                // A folder with neither usable pictures nor videos reports the message from
                // resolving it.
                skipped.push_back(found.error());
                continue;
            }
            // Videos are probed in natural name order; each may add a shot or a message.
            sort_by_file_name(*videos);
            for (const Path& video : *videos) {
                usable_video(video, cells, skipped);
            }
            continue;
        }
        std::string name = platform::file_name_text(path);
        if (is_video_name(name)) {
            usable_video(path, cells, skipped);
        } else if (is_picture_name(name)) {
            // Loose pictures are deferred so that all of them make one shot together.
            pictures.push_back(std::move(path));
        } else {
            skipped.push_back(name + ": not a picture or video the app can use.");
        }
    }

    if (!pictures.empty()) {
        Result<SequenceInfo> found = resolve_dropped(pictures);
        if (found) {
            cells.push_back(std::move(*found));
        } else {
            skipped.push_back(found.error());
        }
    }

    if (cells.empty()) {
        // The first message of skipped explains the failure; NOTHING_USABLE applies only when
        // nothing was even skipped.
        return fail(skipped.empty() ? std::string(NOTHING_USABLE) : skipped.front());
    }
    std::vector<std::pair<std::string, SequenceInfo>> labelled;
    labelled.reserve(cells.size());
    for (SequenceInfo& cell : cells) {
        // Labels are computed once per shot, and the stable sort keeps drop order among equal
        // labels.
        labelled.emplace_back(cell_sort_label(cell), std::move(cell));
    }
    std::stable_sort(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) {
        return natural_cmp(a.first, b.first) < 0;
    });
    ScanResult result;
    for (auto& [label, cell] : labelled) {
        result.cells.push_back(std::move(cell));
    }
    result.skipped = std::move(skipped);
    return result;
}

} // namespace rs::discovery
