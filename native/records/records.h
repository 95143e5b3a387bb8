#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "records/shot_kind.h"

namespace rs::records {

// One shot: a numbered image sequence, a slideshow of pictures or a video clip.
// Field order is the JSON key order and the array-form element order.
struct SequenceInfo {
    std::string dir;
    std::string prefix;
    std::uint64_t pad = 0;
    std::string ext;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t count = 0;
    std::uint64_t missing = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string first_frame;           // "firstFrame"
    std::string default_output;        // "defaultOutput"
    std::uint64_t other_sequences = 0; // "otherSequences"
    bool size_mismatch = false;        // "sizeMismatch"
    ShotMode mode;
    std::vector<std::string> files;
    double hold = 3.0;
    std::uint32_t fps_num = 0; // "fpsNum"
    std::uint32_t fps_den = 0; // "fpsDen"
    double duration = 0.0;
    bool has_audio = false; // "hasAudio"

    bool operator==(const SequenceInfo&) const = default;
};

// The render request.
struct RenderOptions {
    std::vector<SequenceInfo> cells;
    std::uint32_t fps_num = 0;
    std::uint32_t fps_den = 0;
    std::uint8_t crf = 0;
    std::uint32_t out_width = 0;
    std::uint32_t out_height = 0;
    std::string output;
    std::optional<std::string> audio;
    bool retime = false;
    bool spherical = false;

    bool operator==(const RenderOptions&) const = default;
};

// The answer of scan_sequence.
struct ScanResult {
    std::vector<SequenceInfo> cells;
    std::vector<std::string> skipped;
};

// The answer of probe_audio.
struct AudioInfo {
    double duration = 0.0;
};

// The payload of "render-progress".
struct RenderProgress {
    std::uint64_t frame = 0;
    std::uint64_t total = 0;
};

// Writers: compact JSON text; a non-finite number is written as null. They cannot fail.
std::string to_json_text(const SequenceInfo& info);
std::string to_json_text(const ScanResult& result);
std::string to_json_text(const AudioInfo& info);
std::string to_json_text(const RenderProgress& progress);
// A text as a JSON string; bytes that are not UTF-8 become U+FFFD. It cannot fail.
std::string json_string(std::string_view text);
// The record as a JSON value, as the page would send it back (a non-finite number is null).
nlohmann::json to_json(const SequenceInfo& info);

// Readers: the record, or the complaint that stopped the read ("missing field `output`").
Result<SequenceInfo> read_sequence_info(const nlohmann::json& value);
Result<RenderOptions> read_render_options(const nlohmann::json& value);

// Readers of plain argument values, with the same complaints as the record fields.
Result<std::string> read_text(const nlohmann::json& value);
Result<std::vector<std::string>> read_text_list(const nlohmann::json& value);

} // namespace rs::records
