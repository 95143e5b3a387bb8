/*
 * Converts the native records to and from JSON. Writers fill ordered_json objects key by key in
 * struct order and dump them compactly, so output keys follow the field tables' order. Readers go
 * through read_record, which walks a static Field table. Each entry binds a key to a member
 * pointer and to the read_field overload for that member's type. An object keyed by name and an
 * array in table order are both accepted. Each read_field returns a complaint string or nothing;
 * the first complaint stops the read and becomes the Result's error. Nested cell lists recurse
 * through read_sequence_info.
 */
#include "records/records.h"

#include <charconv>
#include <cstddef>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace rs::records {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A complaint when a conversion fails, nothing when it succeeds.
using Complaint = std::optional<std::string>;

// Text in double quotes with the characters that would confuse a reader escaped.
std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                static const char* HEX = "0123456789abcdef";
                out += "\\u{";
                if (c >= 0x10) {
                    out += HEX[c >> 4];
                }
                out += HEX[c & 0xF];
                out += '}';
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// The shortest text that reads back to the same number, in plain decimal notation and always
// with a decimal point, so a float never looks like an integer in a complaint.
std::string float_text(double value) {
    // Large enough for the fixed form of every finite double, whose longest shortest forms run to
    // a few hundred characters.
    char buffer[512];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // For example, 3.0 comes out of to_chars as "3" and gains ".0" to read "3.0", while 0.25 stays
    // "0.25". If to_chars fails, std::to_string's six-decimal form is used instead.
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::to_string(value);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// How a found value is named in a type or value complaint.
std::string describe(const json& value) {
    // nlohmann's parser stores non-negative integers as number_unsigned and only negative ones as
    // number_integer, so both branches print an integer; -1 reads as "integer `-1`".
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string:
        return "string " + quoted_text(value.get_ref<const std::string&>());
    case json::value_t::array:
        return "a sequence";
    case json::value_t::object:
        return "a map";
    default:
        return "an unknown value";
    }
}

std::string invalid_type(const json& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// Accepts either integer kind and checks it against T's maximum; floats are refused even when
// whole. For u8, 300 gives "invalid value: integer `300`, expected u8", -1 gives the same shape,
// and 2.0 gives "invalid type: floating point `2.0`, expected u8".
template <typename T>
Complaint read_unsigned(const json& value, T& out, std::string_view type_name) {
    constexpr std::uint64_t max = std::numeric_limits<T>::max();
    if (value.is_number_unsigned()) {
        std::uint64_t number = value.get<std::uint64_t>();
        if (number > max) {
            return "invalid value: " + describe(value) + ", expected " + std::string(type_name);
        }
        out = static_cast<T>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        std::int64_t number = value.get<std::int64_t>();
        // The negative test comes first, so the cast to unsigned never sees a negative number.
        if (number < 0 || static_cast<std::uint64_t>(number) > max) {
            return "invalid value: " + describe(value) + ", expected " + std::string(type_name);
        }
        out = static_cast<T>(number);
        return std::nullopt;
    }
    return invalid_type(value, type_name);
}

Complaint read_field(const json& value, std::uint64_t& out) {
    return read_unsigned(value, out, "u64");
}

Complaint read_field(const json& value, std::uint32_t& out) {
    return read_unsigned(value, out, "u32");
}

Complaint read_field(const json& value, std::uint8_t& out) {
    return read_unsigned(value, out, "u8");
}

// Integers of either kind are accepted and converted; a u64 above 2^53 may round to a nearby
// double.
Complaint read_field(const json& value, double& out) {
    if (value.is_number_float()) {
        out = value.get<double>();
    } else if (value.is_number_unsigned()) {
        out = static_cast<double>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        out = static_cast<double>(value.get<std::int64_t>());
    } else {
        return invalid_type(value, "f64");
    }
    return std::nullopt;
}

Complaint read_field(const json& value, bool& out) {
    if (!value.is_boolean()) {
        return invalid_type(value, "a boolean");
    }
    out = value.get<bool>();
    return std::nullopt;
}

Complaint read_field(const json& value, std::string& out) {
    if (!value.is_string()) {
        return invalid_type(value, "a string");
    }
    out = value.get<std::string>();
    return std::nullopt;
}

// Any string is accepted and from_text decides the kind, so a mode text that names no kind reads
// as a sequence without a complaint.
Complaint read_field(const json& value, ShotMode& out) {
    std::string text;
    if (Complaint complaint = read_field(value, text)) {
        return complaint;
    }
    out = ShotMode::from_text(std::move(text));
    return std::nullopt;
}

// Only an explicit null clears the value. An absent key never reaches this reader, so the member
// keeps its default.
Complaint read_field(const json& value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::string text;
    if (Complaint complaint = read_field(value, text)) {
        return complaint;
    }
    out = std::move(text);
    return std::nullopt;
}

Complaint read_field(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return invalid_type(value, "a sequence");
    }
    // Cleared first so elements never append to earlier contents. On a failing element the
    // complaint names the value but not its position, and the partly filled vector is discarded
    // with the record.
    out.clear();
    for (const json& element : value) {
        std::string text;
        if (Complaint complaint = read_field(element, text)) {
            return complaint;
        }
        out.push_back(std::move(text));
    }
    return std::nullopt;
}

Complaint read_field(const json& value, std::vector<SequenceInfo>& out) {
    if (!value.is_array()) {
        return invalid_type(value, "a sequence");
    }
    out.clear();
    for (const json& element : value) {
        // Each cell goes through the full record reader, so a cell may itself be an object or an
        // array.
        Result<SequenceInfo> cell = read_sequence_info(element);
        if (!cell) {
            return cell.error();
        }
        out.push_back(std::move(cell.value()));
    }
    return std::nullopt;
}

// One field of a record as the reader sees it: its key, whether the object form and the array
// form may leave it out, and how to convert a value into it.
template <typename Record>
struct Field {
    std::string_view key;
    bool required_in_object;
    bool required_in_array;
    // Writes into the one member whose pointer field() captured.
    std::function<Complaint(const json&, Record&)> read;
};

// The lambda keeps the member pointer, and the read_field overload is chosen by the member's type
// when this is instantiated, so a member type without an overload does not compile.
template <typename Record, typename T>
Field<Record> field(std::string_view key, T Record::*member, bool required_in_object,
                    bool required_in_array) {
    return Field<Record>{
        key, required_in_object, required_in_array,
        [member](const json& value, Record& record) { return read_field(value, record.*member); }};
}

template <typename Record>
Field<Record> required(std::string_view key, auto Record::*member) {
    return field(key, member, true, true);
}

// A defaulted key that is absent leaves the member's initializer in place: hold stays 3.0 and mode
// stays "sequence".
template <typename Record>
Field<Record> defaulted(std::string_view key, auto Record::*member) {
    return field(key, member, false, false);
}

// Built once on first use. The order of entries is also the array form's element order: index 0 is
// dir and index 14 is mode. All 14 required entries come before the defaulted ones, which lets the
// array form end anywhere after them.
const std::vector<Field<SequenceInfo>>& sequence_info_fields() {
    using S = SequenceInfo;
    static const std::vector<Field<S>> fields{
        required<S>("dir", &S::dir),
        required<S>("prefix", &S::prefix),
        required<S>("pad", &S::pad),
        required<S>("ext", &S::ext),
        required<S>("start", &S::start),
        required<S>("end", &S::end),
        required<S>("count", &S::count),
        required<S>("missing", &S::missing),
        required<S>("width", &S::width),
        required<S>("height", &S::height),
        required<S>("firstFrame", &S::first_frame),
        required<S>("defaultOutput", &S::default_output),
        required<S>("otherSequences", &S::other_sequences),
        required<S>("sizeMismatch", &S::size_mismatch),
        defaulted<S>("mode", &S::mode),
        defaulted<S>("files", &S::files),
        defaulted<S>("hold", &S::hold),
        defaulted<S>("fpsNum", &S::fps_num),
        defaulted<S>("fpsDen", &S::fps_den),
        defaulted<S>("duration", &S::duration),
        defaulted<S>("hasAudio", &S::has_audio),
    };
    return fields;
}

const std::vector<Field<RenderOptions>>& render_options_fields() {
    using R = RenderOptions;
    // Array positions: cells is 0 and audio is 7. Audio's required_in_array makes 8 elements the
    // shortest accepted array, so a 7-element array fails even though the object form may omit
    // audio.
    static const std::vector<Field<R>> fields{
        required<R>("cells", &R::cells),
        required<R>("fpsNum", &R::fps_num),
        required<R>("fpsDen", &R::fps_den),
        required<R>("crf", &R::crf),
        required<R>("outWidth", &R::out_width),
        required<R>("outHeight", &R::out_height),
        required<R>("output", &R::output),
        // An absent soundtrack key means none, but the array form must still hold its place.
        field<R>("audio", &R::audio, false, true),
        defaulted<R>("retime", &R::retime),
        defaulted<R>("spherical", &R::spherical),
    };
    return fields;
}

template <typename Record>
Result<Record> read_record(const json& value, const std::vector<Field<Record>>& fields,
                           std::string_view struct_name) {
    Record record;
    if (value.is_object()) {
        // The object's keys come in ascending byte order, which is the order they are examined.
        std::vector<bool> given(fields.size(), false);
        // Keys not in the table are skipped silently. Values are read as their keys come, so a bad
        // value is reported for the first offending key in sorted order, and before any missing
        // field.
        for (const auto& [key, element] : value.items()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key == key) {
                    if (Complaint complaint = fields[i].read(element, record)) {
                        return fail(std::move(*complaint));
                    }
                    given[i] = true;
                    break;
                }
            }
        }
        // Missing required fields are checked only after all given values have been read, and the
        // first one in table order is named, e.g. "missing field `output`".
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!given[i] && fields[i].required_in_object) {
                return fail("missing field `" + std::string(fields[i].key) + "`");
            }
        }
        return record;
    }
    if (value.is_array()) {
        // Elements are read by position up to the table's length. For SequenceInfo, 13 elements
        // give "invalid length 13, expected struct SequenceInfo with 21 elements", while 14 to 21
        // are accepted with the remaining fields defaulted.
        std::size_t count = value.size();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= count) {
                if (fields[i].required_in_array) {
                    return fail("invalid length " + std::to_string(count) + ", expected struct " +
                                std::string(struct_name) + " with " +
                                std::to_string(fields.size()) + " elements");
                }
                // The first absent optional position ends the read; in both tables no required
                // entry follows an optional one.
                break;
            }
            if (Complaint complaint = fields[i].read(value[i], record)) {
                return fail(std::move(*complaint));
            }
        }
        // Checked after all reads, so an 11-element RenderOptions array first has its 10 values
        // converted, then fails with "invalid length 11, expected fewer elements in array".
        if (count > fields.size()) {
            return fail("invalid length " + std::to_string(count) +
                        ", expected fewer elements in array");
        }
        return record;
    }
    // Any other JSON kind fails here; for example, the string "x" gives "invalid type: string
    // \"x\", expected struct SequenceInfo".
    return fail(invalid_type(value, "struct " + std::string(struct_name)));
}

// Keys are inserted in the table's order and ordered_json keeps insertion order, so the written
// object lists fields in the order of read_record's array form. The mode is written as its stored
// text, so a mode text that names no kind passes through unchanged.
ordered_json sequence_info_json(const SequenceInfo& info) {
    ordered_json out = ordered_json::object();
    out["dir"] = info.dir;
    out["prefix"] = info.prefix;
    out["pad"] = info.pad;
    out["ext"] = info.ext;
    out["start"] = info.start;
    out["end"] = info.end;
    out["count"] = info.count;
    out["missing"] = info.missing;
    out["width"] = info.width;
    out["height"] = info.height;
    out["firstFrame"] = info.first_frame;
    out["defaultOutput"] = info.default_output;
    out["otherSequences"] = info.other_sequences;
    out["sizeMismatch"] = info.size_mismatch;
    out["mode"] = info.mode.text();
    out["files"] = info.files;
    out["hold"] = info.hold;
    out["fpsNum"] = info.fps_num;
    out["fpsDen"] = info.fps_den;
    out["duration"] = info.duration;
    out["hasAudio"] = info.has_audio;
    return out;
}

// Compact text; a non-finite number becomes null and a text that is not valid UTF-8 has the
// bad bytes replaced, so writing never fails.
std::string compact(const ordered_json& value) {
    // dump(-1) writes no whitespace, ensure_ascii false leaves non-ASCII as raw UTF-8, and the
    // replace handler substitutes U+FFFD for invalid bytes instead of throwing.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

} // namespace

std::string to_json_text(const SequenceInfo& info) {
    return compact(sequence_info_json(info));
}

// Cells keep their order, each written exactly as a lone SequenceInfo would be; skipped becomes an
// array of strings.
std::string to_json_text(const ScanResult& result) {
    ordered_json out = ordered_json::object();
    ordered_json cells = ordered_json::array();
    for (const SequenceInfo& cell : result.cells) {
        cells.push_back(sequence_info_json(cell));
    }
    out["cells"] = std::move(cells);
    out["skipped"] = result.skipped;
    return compact(out);
}

std::string to_json_text(const AudioInfo& info) {
    ordered_json out = ordered_json::object();
    out["duration"] = info.duration;
    return compact(out);
}

std::string to_json_text(const RenderProgress& progress) {
    ordered_json out = ordered_json::object();
    out["frame"] = progress.frame;
    out["total"] = progress.total;
    return compact(out);
}

// For example, the text a"b is written as "a\"b", surrounding quotes included.
std::string json_string(std::string_view text) {
    return compact(ordered_json(std::string(text)));
}

// Goes through text so the value carries the writer's substitutions. The result is a plain json,
// whose objects keep keys sorted rather than in field order.
nlohmann::json to_json(const SequenceInfo& info) {
    return nlohmann::json::parse(to_json_text(info));
}

Result<SequenceInfo> read_sequence_info(const nlohmann::json& value) {
    return read_record(value, sequence_info_fields(), "SequenceInfo");
}

Result<RenderOptions> read_render_options(const nlohmann::json& value) {
    return read_record(value, render_options_fields(), "RenderOptions");
}

// Uses the same converter as a string field, so complaints read alike, e.g. "invalid type: integer
// `5`, expected a string".
Result<std::string> read_text(const nlohmann::json& value) {
    std::string text;
    if (Complaint complaint = read_field(value, text)) {
        return fail(std::move(*complaint));
    }
    return text;
}

Result<std::vector<std::string>> read_text_list(const nlohmann::json& value) {
    std::vector<std::string> texts;
    if (Complaint complaint = read_field(value, texts)) {
        return fail(std::move(*complaint));
    }
    return texts;
}

} // namespace rs::records
