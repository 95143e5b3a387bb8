#include "render/own_inputs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "discovery/frame_name.h"
#include "platform/entry.h"
#include "platform/path_parts.h"
#include "render/sequence_frames.h"

using rs::discovery::MAX_FRAME_PAD;
using rs::platform::file_identity;
using rs::platform::FileIdentity;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::render {

namespace {

enum class Input { None, Shot, Soundtrack };

// Whether `name` is the file name of a frame of `cell` between its first and last frame.
bool frame_in_span(std::string_view name, const SequenceInfo& cell) {
    // The name must be written exactly as the render writes that frame's name.
    const std::optional<std::uint64_t> number =
        discovery::frame_number_of(name, cell.prefix, std::min(cell.pad, MAX_FRAME_PAD), cell.ext);
    return number && *number >= cell.start && *number <= cell.end;
}

fs::path folder_of_cell(const SequenceInfo& cell) {
    return cell.dir.empty() ? fs::path(".") : fs::path(cell.dir);
}

// Whether `target` is a frame the sequence shot reads. Its own folder and name tell at once; a
// file with further names (hard links) is looked for among the frames in the shot's folder,
// which costs one listing of that folder.
bool is_frame_of(const fs::path& target, const FileIdentity& file, const SequenceInfo& cell) {
    const fs::path folder = folder_of_cell(cell);
    const std::optional<FileIdentity> folder_identity = file_identity(folder);
    if (!folder_identity) {
        return false;
    }
    std::error_code failed;
    const fs::path real = fs::canonical(target, failed);
    if (!failed && real.has_parent_path()) {
        const std::optional<FileIdentity> real_folder = file_identity(real.parent_path());
        if (real_folder && real_folder->same_file(*folder_identity) &&
            frame_in_span(real.filename().native(), cell)) {
            return true;
        }
    }
    if (file.names < 2 || file.device != folder_identity->device) {
        return false;
    }
    bool found = false;
    SequenceFrames(cell, folder)
        .walk([] { return false; },
              [&](std::uint64_t, const fs::path& frame) {
                  const std::optional<FileIdentity> identity = file_identity(frame);
                  found = identity && identity->same_file(file);
                  return found;
              });
    return found;
}

bool same_file(const std::string& path, const FileIdentity& file) {
    if (path.empty()) {
        return false;
    }
    const std::optional<FileIdentity> other = file_identity(path);
    return other && other->same_file(file);
}

// What the file at `target` is to the request.
Input input_at(const RenderOptions& opts, const fs::path& target) {
    const std::optional<FileIdentity> file = file_identity(target);
    if (!file) {
        return Input::None;
    }
    for (const SequenceInfo& cell : opts.cells) {
        for (const std::string& picture : cell.files) {
            if (same_file(picture, *file)) {
                return Input::Shot;
            }
        }
        if (is_sequence(cell) && is_frame_of(target, *file, cell)) {
            return Input::Shot;
        }
    }
    if (opts.audio && same_file(*opts.audio, *file)) {
        return Input::Soundtrack;
    }
    return Input::None;
}

std::string what(Input input) {
    return input == Input::Soundtrack ? "its soundtrack" : "one of the files it is made from";
}

} // namespace

std::optional<std::string> output_among_inputs(const RenderOptions& opts, const fs::path& output,
                                               const fs::path& partial) {
    const std::string name = "\"" + platform::file_name_text(output) + "\"";
    if (Input input = input_at(opts, output); input != Input::None) {
        return "The video can't be saved as " + name + ": that file is " + what(input) +
               ". Choose another name.";
    }
    if (Input input = input_at(opts, partial); input != Input::None) {
        return "The video can't be saved as " + name + ": it is written to \"" +
               platform::file_name_text(partial) + "\" first, and that file is " + what(input) +
               ". Choose another name.";
    }
    return std::nullopt;
}

} // namespace rs::render
