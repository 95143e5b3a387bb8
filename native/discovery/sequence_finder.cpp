#include "discovery/sequence_finder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/frame_name.h"
#include "discovery/name_check.h"
#include "discovery/output_naming.h"
#include "discovery/picture_size.h"
#include "platform/entry.h"
#include "platform/folder_listing.h"
#include "platform/path_parts.h"
#include "platform/system.h"
#include "platform/utf8_text.h"

using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace rs::discovery {

namespace {

constexpr const char* NOT_A_FRAME = "That file isn't a numbered PNG, JPEG, TIFF or TGA image. Drop "
                                    "a frame like shot_0001.png, or the whole folder.";
constexpr const char* NO_SEQUENCE = "No image sequence found there. Looking for PNG, JPEG, TIFF or "
                                    "TGA files with frame numbers.";
constexpr const char* ONLY_ONE = "Only one image with that name pattern was found, so there's "
                                 "nothing to make a video from.";

// One name group of a folder. Groups are told apart by their texts; the bytes of the first name
// listed are kept so that a name with bytes that are not UTF-8 can still be opened.
struct Group {
    std::string prefix_text;
    std::string prefix_bytes;
    std::uint32_t digit_count = 0;
    std::string ext;
    std::vector<std::uint64_t> numbers;
};

std::uint64_t frame_number(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string text_of(std::string_view bytes) {
    if (platform::is_utf8(bytes)) {
        return std::string(bytes);
    }
    return platform::lossy_utf8(bytes);
}

// Group lookup key: prefix text, extension and digit count, separated by bytes no name holds.
void make_key(std::string& key, std::string_view prefix_text, std::string_view ext,
              std::size_t digit_count) {
    key.assign(prefix_text);
    key.push_back('\0');
    key.append(ext);
    key.push_back('\0');
    key.push_back(static_cast<char>(digit_count));
}

struct FolderGroups {
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> index;
};

// Reads every entry name once; entries are not examined, so a sub-folder with a frame's name
// counts as a frame.
Result<FolderGroups> group_folder(const std::filesystem::path& folder) {
    Result<platform::FolderListing> listing = platform::FolderListing::open(folder);
    if (!listing) {
        return fail("Can't read that folder: " + listing.error());
    }
    // A folder's size in bytes bounds the number of its entries; reserving that many numbers for
    // the first group spares the copies of a growing list. Pages never written are never
    // touched, so an estimate that is too large costs address space only.
    const auto expected = static_cast<std::size_t>(listing->size_hint() / 16);
    FolderGroups result;
    std::string key;
    std::string prefix_text;
    std::size_t last = static_cast<std::size_t>(-1);
    std::string_view last_prefix;
    while (std::optional<platform::ListedEntry> entry = listing->next()) {
        // Splitting the bytes gives the same parts as splitting the text, because replacing
        // invalid bytes never touches the ASCII digits, dot and extension.
        std::optional<FrameNameView> frame = split_frame_name(entry->name);
        if (!frame) {
            continue;
        }
        std::uint64_t number = frame_number(frame->digits);
        // Names of one group mostly follow each other; skip the lookup while the bytes match.
        if (last != static_cast<std::size_t>(-1)) {
            Group& group = result.groups[last];
            if (group.digit_count == frame->digits.size() && group.ext == frame->ext &&
                last_prefix == frame->prefix) {
                group.numbers.push_back(number);
                continue;
            }
        }
        prefix_text = text_of(frame->prefix);
        make_key(key, prefix_text, frame->ext, frame->digits.size());
        auto found = result.index.find(key);
        if (found == result.index.end()) {
            found = result.index.emplace(key, result.groups.size()).first;
            result.groups.push_back(Group{prefix_text,
                                          std::string(frame->prefix),
                                          static_cast<std::uint32_t>(frame->digits.size()),
                                          std::string(frame->ext),
                                          {}});
            if (result.groups.size() == 1) {
                result.groups.back().numbers.reserve(expected);
            }
        }
        last = found->second;
        last_prefix = result.groups[last].prefix_bytes;
        result.groups[last].numbers.push_back(number);
    }
    return result;
}

struct FrameSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t count = 0; // distinct numbers
};

// Lowest, highest and number of distinct frame numbers. Numbers of a sequence lie close together,
// so a bitmap over their range counts them in linear time with at most one extra word per name;
// a sparse set is sorted instead.
FrameSpan span_of(std::vector<std::uint64_t>& numbers) {
    auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    FrameSpan span{*low, *high, 0};
    std::uint64_t words = (span.end - span.start) / 64 + 1;
    if (words <= numbers.size()) {
        std::vector<std::uint64_t> seen(words, 0);
        for (std::uint64_t number : numbers) {
            std::uint64_t offset = number - span.start;
            std::uint64_t bit = std::uint64_t{1} << (offset % 64);
            std::uint64_t& word = seen[offset / 64];
            span.count += (word & bit) == 0;
            word |= bit;
        }
        return span;
    }
    std::sort(numbers.begin(), numbers.end());
    span.count =
        static_cast<std::uint64_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
    return span;
}

bool is_folder(const std::filesystem::path& path) {
    return platform::entry_kind(path) == platform::EntryKind::Folder;
}

} // namespace

Result<SequenceInfo> find_sequence(const std::filesystem::path& dropped) {
    std::filesystem::path folder;
    std::optional<FrameGroupKey> target;
    if (is_folder(dropped)) {
        folder = dropped;
    } else {
        target = frame_name_key(dropped);
        if (!target) {
            return fail(NOT_A_FRAME);
        }
        folder = platform::folder_of(dropped);
    }

    Result<FolderGroups> listed = group_folder(folder);
    if (!listed) {
        return fail(listed.error());
    }
    std::vector<Group>& groups = listed->groups;

    Group* chosen = nullptr;
    if (!target) {
        if (groups.empty()) {
            return fail(NO_SEQUENCE);
        }
        // Ties go to the group listed first.
        chosen =
            &*std::max_element(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
                return a.numbers.size() < b.numbers.size();
            });
    } else {
        std::string key;
        make_key(key, target->prefix, target->ext, target->digit_count);
        auto found = listed->index.find(key);
        if (found == listed->index.end()) {
            return fail(ONLY_ONE);
        }
        chosen = &groups[found->second];
    }

    std::size_t larger_groups = static_cast<std::size_t>(
        std::count_if(groups.begin(), groups.end(),
                      [](const Group& group) { return group.numbers.size() >= 2; }));

    // The group's list is not needed again, so it may be reordered where it lies.
    FrameSpan span = span_of(chosen->numbers);
    if (span.count < 2) {
        return fail(ONLY_ONE);
    }

    SequenceInfo info;
    info.start = span.start;
    info.end = span.end;
    info.count = span.count;
    info.missing = info.end - info.start + 1 - info.count;
    info.other_sequences = larger_groups > 0 ? larger_groups - 1 : 0;

    std::filesystem::path first = folder / frame_file_name(chosen->prefix_bytes, info.start,
                                                           chosen->digit_count, chosen->ext);
    std::filesystem::path last =
        folder / frame_file_name(chosen->prefix_bytes, info.end, chosen->digit_count, chosen->ext);
    // Every frame shares the folder and the prefix, so the first frame's path speaks for all.
    if (std::optional<std::string> problem = unusable_path_message(first.native())) {
        return fail(*problem);
    }
    Result<PictureSize> first_size = picture_size(first);
    if (!first_size) {
        return fail("Couldn't read the first frame: " + first_size.error());
    }
    Result<PictureSize> last_size = picture_size(last);
    info.size_mismatch = last_size && !(*last_size == *first_size);

    info.dir = platform::path_text(folder);
    info.prefix = chosen->prefix_text;
    info.pad = chosen->digit_count;
    info.ext = chosen->ext;
    info.width = first_size->width;
    info.height = first_size->height;
    info.first_frame = platform::path_text(first);
    info.default_output = platform::path_text(unique_output_path(folder, chosen->prefix_text));
    info.mode = ShotKind::Sequence;
    return info;
}

} // namespace rs::discovery
