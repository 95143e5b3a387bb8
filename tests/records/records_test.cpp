/*
 * Tests the records module that moves shot and render-request records between C++ structs and the
 * page's JSON. The writers, to_json_text and to_json, must emit every key in declaration order,
 * compactly, with non-finite doubles as null and invalid text bytes repaired. The readers,
 * read_sequence_info and read_render_options, accept an object or a positional array and return
 * either the record or the first complaint as text. Helpers build a full and a minimal shot, and
 * with and without edit copies so each case changes one thing. The exact complaint texts and the
 * order in which keys are examined are part of what is checked.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records/records.h"

using rs::records::read_render_options;
using rs::records::read_sequence_info;
using rs::records::SequenceInfo;
using rs::records::ShotKind;
using rs::records::ShotMode;

namespace {

using nlohmann::json;
using rs::records::read_render_options;
using rs::records::read_sequence_info;
using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;
using rs::records::ShotMode;

// A shot as the page sends it back: every key present.
json full_cell() {
    // Matches sample_video field for field, so reading it must give an equal record; pad, missing,
    // otherSequences, sizeMismatch and hold carry the struct's default values.
    return json::parse(R"({"dir":"/media/clips","prefix":"beach","pad":0,"ext":"MOV",
        "start":1,"end":1,"count":250,"missing":0,"width":1920,"height":1080,
        "firstFrame":"/media/clips/beach.MOV","defaultOutput":"/media/clips/beach.mp4",
        "otherSequences":0,"sizeMismatch":false,"mode":"video",
        "files":["/media/clips/beach.MOV"],"hold":3.0,"fpsNum":25,"fpsDen":1,
        "duration":10.0,"hasAudio":true})");
}

// Only the fourteen keys a shot cannot do without.
json required_cell() {
    // Holds exactly the first fourteen entries of CELL_KEYS, so removing any one of them must
    // produce a missing-field complaint.
    return json::parse(R"({"dir":"/frames","prefix":"shot_","pad":4,"ext":"png","start":1,
        "end":12,"count":10,"missing":2,"width":640,"height":480,
        "firstFrame":"/frames/shot_0001.png","defaultOutput":"/frames/shot.mp4",
        "otherSequences":1,"sizeMismatch":true})");
}

json full_options() {
    json opts = json::parse(R"({"fpsNum":30000,"fpsDen":1001,"crf":18,"outWidth":1920,
        "outHeight":1080,"output":"/out/video.mp4","audio":"/music/song.flac","retime":true,
        "spherical":false})");
    // The minimal shot comes first and the full one second, which is why cells[1] is compared with
    // sample_video below.
    opts["cells"] = json::array({required_cell(), full_cell()});
    return opts;
}

// Takes the value by copy, so the const cells and option objects shared by a table of cases stay
// untouched.
json with(json value, const std::string& key, json element) {
    value[key] = std::move(element);
    return value;
}

// Erasing a key that is absent removes nothing, so a list may name keys already gone.
json without(json value, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        value.erase(key);
    }
    return value;
}

// The values of an object in the record's declaration order, as the array form lists them.
json as_array(const json& object, const std::vector<std::string>& keys, std::size_t count) {
    // Keys are taken from the front of the list, so count 14 yields just the required fields and
    // count 16 stops after files; at throws if the object lacks one.
    json array = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        array.push_back(object.at(keys[i]));
    }
    return array;
}

// Must follow the record's declaration order, since the array form is read by position and the
// missing-key loop walks the first fourteen.
const std::vector<std::string> CELL_KEYS = {"dir",
                                            "prefix",
                                            "pad",
                                            "ext",
                                            "start",
                                            "end",
                                            "count",
                                            "missing",
                                            "width",
                                            "height",
                                            "firstFrame",
                                            "defaultOutput",
                                            "otherSequences",
                                            "sizeMismatch",
                                            "mode",
                                            "files",
                                            "hold",
                                            "fpsNum",
                                            "fpsDen",
                                            "duration",
                                            "hasAudio"};

// In array form the first eight, through output, must be present, so audio is required by position
// even though an object may omit it.
const std::vector<std::string> OPTION_KEYS = {"cells",    "fpsNum",    "fpsDen", "crf",
                                              "outWidth", "outHeight", "output", "audio",
                                              "retime",   "spherical"};

// Sets only what differs from defaults; pad, missing, other_sequences, size_mismatch and hold keep
// 0, 0, 0, false and 3.0, matching full_cell.
SequenceInfo sample_video() {
    SequenceInfo info;
    info.dir = "/media/clips";
    info.prefix = "beach";
    info.ext = "MOV";
    info.start = 1;
    info.end = 1;
    info.count = 250;
    info.width = 1920;
    info.height = 1080;
    info.first_frame = "/media/clips/beach.MOV";
    info.default_output = "/media/clips/beach.mp4";
    info.mode = ShotKind::Video;
    info.files = {"/media/clips/beach.MOV"};
    info.fps_num = 25;
    info.fps_den = 1;
    info.duration = 10.0;
    info.has_audio = true;
    return info;
}

// --- Writers -------------------------------------------------------------------------------

TEST(RecordWriter, WritesEveryShotKeyInOrderCompactly) {
    // The text has no spaces or line breaks, keys follow declaration order, and doubles keep a
    // fraction part, so 3.0 and 10.0 are never shortened to 3 and 10.
    EXPECT_EQ(rs::records::to_json_text(sample_video()),
              R"({"dir":"/media/clips","prefix":"beach","pad":0,"ext":"MOV","start":1,"end":1,)"
              R"("count":250,"missing":0,"width":1920,"height":1080,)"
              R"("firstFrame":"/media/clips/beach.MOV","defaultOutput":"/media/clips/beach.mp4",)"
              R"("otherSequences":0,"sizeMismatch":false,"mode":"video",)"
              R"("files":["/media/clips/beach.MOV"],"hold":3.0,"fpsNum":25,"fpsDen":1,)"
              R"("duration":10.0,"hasAudio":true})");
}

TEST(RecordWriter, WritesDefaultsAndLargestIntegers) {
    SequenceInfo info;
    // Integers are written exactly at their type's limits: 2^64 - 1 and 2^32 - 1 appear in full,
    // not rounded through a double.
    info.pad = std::numeric_limits<std::uint64_t>::max();
    info.width = std::numeric_limits<std::uint32_t>::max();
    // A default record shows the defaults the reader also falls back on: mode sequence, hold 3.0,
    // empty files and a zero frame rate.
    EXPECT_EQ(rs::records::to_json_text(info),
              R"({"dir":"","prefix":"","pad":18446744073709551615,"ext":"","start":0,"end":0,)"
              R"("count":0,"missing":0,"width":4294967295,"height":0,"firstFrame":"",)"
              R"("defaultOutput":"","otherSequences":0,"sizeMismatch":false,"mode":"sequence",)"
              R"("files":[],"hold":3.0,"fpsNum":0,"fpsDen":0,"duration":0.0,"hasAudio":false})");
}

// NaN and both infinities have no JSON number, so they are written as null; the reader then
// refuses that null, so such a record does not round-trip.
TEST(RecordWriter, WritesNonFiniteNumbersAsNull) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        SCOPED_TRACE(value);
        SequenceInfo info = sample_video();
        info.duration = value;
        info.hold = value;
        std::string text = rs::records::to_json_text(info);
        // The key is followed by a comma, so null stands for the whole value rather than prefixing
        // a number.
        EXPECT_NE(text.find(R"("hold":null,)"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("duration":null,)"), std::string::npos) << text;
        // AudioInfo{value} sets its duration, and its writer follows the same null rule.
        EXPECT_EQ(rs::records::to_json_text(rs::records::AudioInfo{value}), R"({"duration":null})");

        // The page would send the record back as written, and null is no number.
        auto back = read_sequence_info(json::parse(text));
        ASSERT_FALSE(back.has_value());
        EXPECT_EQ(back.error(), "invalid type: null, expected f64");
    }
}

// EXPECT_EQ on doubles is exact, so the writer must print enough digits to recover each bit
// pattern, including the smallest subnormal 5e-324, 1e300 and 123456789.123456789, which is itself
// stored rounded.
TEST(RecordWriter, NumbersReadBackToTheSameValue) {
    const double values[] = {0.1,    1.0 / 3.0, 29.97002997002997, 1e300,
                             5e-324, -0.5,      2.5e-10,           123456789.123456789};
    for (double value : values) {
        SCOPED_TRACE(value);
        SequenceInfo info = sample_video();
        info.duration = value;
        auto back = read_sequence_info(json::parse(rs::records::to_json_text(info)));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->duration, value);
        // Comparing the whole record also confirms no other field changes on the way through text.
        EXPECT_EQ(*back, info);
    }
}

TEST(RecordWriter, EscapesTextsAsJsonAndNeverFails) {
    SequenceInfo info = sample_video();
    // Mixes a quote, a backslash, a newline, the control byte 0x01 and valid non-ASCII bytes; the
    // first four come back escaped, the last pass through unescaped.
    info.dir = "a \"quoted\" \\ name\n\x01 \xC3\xA9";
    std::string text = rs::records::to_json_text(info);
    EXPECT_NE(text.find(R"("dir":"a \"quoted\" \\ name\n\u0001 )"
                        "\xC3\xA9"
                        R"(")"),
              std::string::npos)
        << text;

    // An invalid byte in a text is replaced by three bytes instead of making the write fail.
    info.prefix = "bad\xFF";
    EXPECT_NE(rs::records::to_json_text(info).find("\"prefix\":\"bad\xEF\xBF\xBD\""),
              std::string::npos);
}

TEST(RecordWriter, WritesScanResultsAudioInfoAndProgress) {
    // An empty scan still writes both keys, cells before skipped, each as an empty array.
    EXPECT_EQ(rs::records::to_json_text(rs::records::ScanResult{}), R"({"cells":[],"skipped":[]})");

    rs::records::ScanResult result;
    result.cells = {sample_video(), sample_video()};
    result.skipped = {"notes.txt: not a picture", "Nothing usable"};
    std::string cell = rs::records::to_json_text(sample_video());
    // Each cell inside a scan is written exactly as it would be alone, so the expected text is
    // stitched from the single-record output.
    EXPECT_EQ(rs::records::to_json_text(result), R"({"cells":[)" + cell + "," + cell +
                                                     R"(],"skipped":["notes.txt: not a picture",)"
                                                     R"("Nothing usable"]})");

    EXPECT_EQ(rs::records::to_json_text(rs::records::AudioInfo{183.25}), R"({"duration":183.25})");
    // A default AudioInfo has duration 0.0, written with its fraction part.
    EXPECT_EQ(rs::records::to_json_text(rs::records::AudioInfo{}), R"({"duration":0.0})");
    EXPECT_EQ(rs::records::to_json_text(rs::records::RenderProgress{42, 250}),
              R"({"frame":42,"total":250})");
}

TEST(RecordWriter, ToJsonGivesTheValueTheReaderTakesBack) {
    // to_json hands over a json value rather than text, and the reader takes that value directly,
    // with no parse in between.
    auto back = read_sequence_info(rs::records::to_json(sample_video()));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, sample_video());
}

// --- Reading a shot --------------------------------------------------------------------------

TEST(SequenceInfoReader, ReadsEveryField) {
    auto info = read_sequence_info(full_cell());
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(*info, sample_video());
}

// The explicit values prove given keys are kept rather than reset; the rest show the default each
// optional key takes.
TEST(SequenceInfoReader, FourteenRequiredKeysTakeTheDefaultsForTheRest) {
    auto info = read_sequence_info(required_cell());
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->dir, "/frames");
    EXPECT_EQ(info->pad, 4u);
    EXPECT_EQ(info->missing, 2u);
    EXPECT_EQ(info->other_sequences, 1u);
    EXPECT_TRUE(info->size_mismatch);
    EXPECT_EQ(info->mode.text(), "sequence");
    EXPECT_EQ(info->mode.kind(), ShotKind::Sequence);
    EXPECT_TRUE(info->files.empty());
    // hold is the only optional number whose default is not zero.
    EXPECT_EQ(info->hold, 3.0);
    EXPECT_EQ(info->fps_num, 0u);
    EXPECT_EQ(info->fps_den, 0u);
    EXPECT_EQ(info->duration, 0.0);
    EXPECT_FALSE(info->has_audio);
}

TEST(SequenceInfoReader, NamesTheFirstMissingRequiredKey) {
    // Each pass removes one of the first fourteen keys in CELL_KEYS; the complaint names it in
    // backticks.
    for (std::size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(CELL_KEYS[i]);
        json cell = required_cell();
        cell.erase(CELL_KEYS[i]);
        auto info = read_sequence_info(cell);
        ASSERT_FALSE(info.has_value());
        EXPECT_EQ(info.error(), "missing field `" + CELL_KEYS[i] + "`");
    }
    // Declaration order decides, not key order: `pad` comes before `end`.
    auto info = read_sequence_info(without(required_cell(), {"sizeMismatch", "end", "pad"}));
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "missing field `pad`");
}

struct ReadCase {
    const char* name;
    json value;
    const char* complaint; // nullptr: the read succeeds
};

// The reader comes in as an auto parameter, so one helper serves read_sequence_info and
// read_render_options alike.
void expect_read(const ReadCase& c, auto reader) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value.dump());
    auto result = reader(c.value);
    if (c.complaint == nullptr) {
        // The streamed error() is evaluated only when the expectation fails, which is exactly when
        // there is an error to show.
        EXPECT_TRUE(result.has_value()) << result.error();
    } else {
        // ASSERT returns from the helper on an unexpected success, so error() is never called on a
        // value.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.complaint);
    }
}

TEST(SequenceInfoReader, ConvertsOrRefusesEachKindOfValue) {
    const json cell = required_cell();
    // Each row changes one key of the minimal shot, so the complaint comes from that key alone.
    // Integer fields refuse any JSON float, even 2.0 or 1e2, and show it with a fraction;
    // 4294967296 is one past the u32 range. A u64 beyond 18446744073709551615 is parsed by
    // nlohmann::json as a float, so it is refused as a float, not as too large. Doubles accept
    // integers.
    const ReadCase cases[] = {
        {"u32 negative", with(cell, "width", -1), "invalid value: integer `-1`, expected u32"},
        {"u32 fraction", with(cell, "width", 1.5),
         "invalid type: floating point `1.5`, expected u32"},
        {"u32 written as float", with(cell, "width", json::parse("2.0")),
         "invalid type: floating point `2.0`, expected u32"},
        {"u32 exponent", with(cell, "height", json::parse("1e2")),
         "invalid type: floating point `100.0`, expected u32"},
        {"u32 too large", with(cell, "width", 4294967296ull),
         "invalid value: integer `4294967296`, expected u32"},
        {"u32 largest", with(cell, "width", 4294967295ull), nullptr},
        {"u32 string", with(cell, "width", "640"), "invalid type: string \"640\", expected u32"},
        {"u32 null", with(cell, "height", nullptr), "invalid type: null, expected u32"},
        {"u32 boolean", with(cell, "height", true), "invalid type: boolean `true`, expected u32"},
        {"u32 list", with(cell, "fpsNum", json::array({1})),
         "invalid type: a sequence, expected u32"},
        {"u32 object", with(cell, "fpsDen", json::object()), "invalid type: a map, expected u32"},
        {"u64 largest", with(cell, "count", json::parse("18446744073709551615")), nullptr},
        {"u64 beyond", with(cell, "count", json::parse("18446744073709551616")),
         "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {"u64 negative", with(cell, "start", json::parse("-9223372036854775808")),
         "invalid value: integer `-9223372036854775808`, expected u64"},
        {"f64 integer", with(cell, "hold", 2), nullptr},
        {"f64 negative", with(cell, "duration", -4.5), nullptr},
        {"f64 string", with(cell, "hold", "3"), "invalid type: string \"3\", expected f64"},
        {"f64 null", with(cell, "duration", nullptr), "invalid type: null, expected f64"},
        {"f64 boolean", with(cell, "hold", false), "invalid type: boolean `false`, expected f64"},
        {"boolean number", with(cell, "sizeMismatch", 0),
         "invalid type: integer `0`, expected a boolean"},
        {"boolean string", with(cell, "hasAudio", "true"),
         "invalid type: string \"true\", expected a boolean"},
        {"text null", with(cell, "dir", nullptr), "invalid type: null, expected a string"},
        {"text number", with(cell, "mode", 1), "invalid type: integer `1`, expected a string"},
        {"text escaped", with(cell, "prefix", json::array({"x"})),
         "invalid type: a sequence, expected a string"},
        {"list text", with(cell, "files", "a.png"),
         "invalid type: string \"a.png\", expected a sequence"},
        {"list object", with(cell, "files", json::object()),
         "invalid type: a map, expected a sequence"},
        {"list element", with(cell, "files", json::array({"a.png", 7})),
         "invalid type: integer `7`, expected a string"},
        {"list empty", with(cell, "files", json::array()), nullptr},
        {"any mode text", with(cell, "mode", "Video"), nullptr},
    };
    for (const ReadCase& c : cases) {
        expect_read(c, read_sequence_info);
    }
}

TEST(SequenceInfoReader, ValuesAreTakenAsGivenNeverAdjusted) {
    auto info = read_sequence_info(
        with(with(with(required_cell(), "hold", 2), "mode", "Video"), "width", 4294967295ull));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->hold, 2.0);
    EXPECT_EQ(info->mode.text(), "Video");
    EXPECT_EQ(info->width, 4294967295u);

    // 2^53 + 1 has no double of its own, so it reads back as the nearest one, 2^53; the reader
    // converts and does not refuse the lost precision.
    auto big = read_sequence_info(with(required_cell(), "hold", 9007199254740993ull));
    ASSERT_TRUE(big.has_value()) << big.error();
    EXPECT_EQ(big->hold, 9007199254740992.0);
}

TEST(SequenceInfoReader, ModeNamesTheKindAndIsWrittenBackAsRead) {
    struct Case {
        const char* text;
        ShotKind kind;
    };
    // Only the exact lower-case texts pick their kind; any other text, including a capital letter,
    // a trailing space or nothing, counts as sequence but is kept and written back unchanged.
    const Case cases[] = {
        {"sequence", ShotKind::Sequence},   {"slideshow", ShotKind::Slideshow},
        {"video", ShotKind::Video},         {"Video", ShotKind::Sequence},
        {"slideshow ", ShotKind::Sequence}, {"", ShotKind::Sequence},
        {"clip", ShotKind::Sequence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto info = read_sequence_info(with(required_cell(), "mode", c.text));
        ASSERT_TRUE(info.has_value()) << info.error();
        EXPECT_EQ(info->mode.kind(), c.kind);
        EXPECT_EQ(rs::records::to_json(*info).at("mode"), c.text);
    }
    // A mode made from a kind carries the kind's own text.
    EXPECT_EQ(ShotMode(ShotKind::Slideshow).text(), "slideshow");
    EXPECT_EQ(ShotMode(ShotKind::Video).text(), "video");
    EXPECT_EQ(ShotMode(ShotKind::Sequence).text(), "sequence");
    EXPECT_EQ(ShotMode().kind(), ShotKind::Sequence);
}

TEST(SequenceInfoReader, ExaminesKeysInByteOrderAndMatchesThemExactly) {
    const json cell = required_cell();
    // Complaints come from the first bad key in sorted byte order, the order nlohmann::json keeps
    // object keys in, not from declaration order; missing keys are looked for only after every
    // present value has passed.
    const ReadCase cases[] = {
        // `height` sorts before `width`, `count` before `end`, although declared later.
        {"height before width", with(with(cell, "width", -1), "height", "x"),
         "invalid type: string \"x\", expected u32"},
        {"count before end", with(with(cell, "end", "e"), "count", "c"),
         "invalid type: string \"c\", expected u64"},
        // Upper-case letters sort before lower-case ones.
        {"upper case first", with(with(cell, "width", -1), "Width", "ignored"),
         "invalid value: integer `-1`, expected u32"},
        // A bad value is found before the check for absent keys.
        {"bad value beats missing", with(without(cell, {"dir"}), "width", -1),
         "invalid value: integer `-1`, expected u32"},
        {"other case is no key", with(without(cell, {"dir"}), "Dir", "/frames"),
         "missing field `dir`"},
        {"extra keys ignored", with(with(cell, "label", json::array({1, 2})), "fpsnum", "x"),
         nullptr},
    };
    for (const ReadCase& c : cases) {
        expect_read(c, read_sequence_info);
    }

    // Neither spelling matches fpsNum exactly, so both are ignored and fps_num keeps its default
    // of 0.
    auto info = read_sequence_info(with(with(cell, "fpsnum", 30), "FPSNUM", 30));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->fps_num, 0u);
}

TEST(SequenceInfoReader, ReadsTheArrayForm) {
    const json full = full_cell();
    // Short arrays may stop anywhere after the fourteenth element, and missing tail fields take
    // their defaults; a length error is reported only after the elements present read cleanly, so
    // the bad element in 22 or in 10 is what gets named.
    const ReadCase cases[] = {
        {"all 21", as_array(full, CELL_KEYS, 21), nullptr},
        {"14 required", as_array(full, CELL_KEYS, 14), nullptr},
        {"16 elements", as_array(full, CELL_KEYS, 16), nullptr},
        {"13 elements", as_array(full, CELL_KEYS, 13),
         "invalid length 13, expected struct SequenceInfo with 21 elements"},
        {"empty", json::array(), "invalid length 0, expected struct SequenceInfo with 21 elements"},
        {"22 elements",
         [&] {
             json a = as_array(full, CELL_KEYS, 21);
             a.push_back(1);
             return a;
         }(),
         "invalid length 22, expected fewer elements in array"},
        {"bad element before the end",
         [&] {
             json a = as_array(full, CELL_KEYS, 21);
             a[2] = -3;
             a.push_back(1);
             return a;
         }(),
         "invalid value: integer `-3`, expected u64"},
        {"bad element in a short array",
         [&] {
             json a = as_array(full, CELL_KEYS, 10);
             a[9] = "tall";
             return a;
         }(),
         "invalid type: string \"tall\", expected u32"},
    };
    for (const ReadCase& c : cases) {
        expect_read(c, read_sequence_info);
    }

    auto all = read_sequence_info(as_array(full, CELL_KEYS, 21));
    ASSERT_TRUE(all.has_value());
    // All twenty-one positions give the same record as the full object.
    EXPECT_EQ(*all, sample_video());

    auto some = read_sequence_info(as_array(full, CELL_KEYS, 16));
    ASSERT_TRUE(some.has_value());
    // Sixteen elements end after files, so mode and files come from the array and everything from
    // hold on takes its default.
    EXPECT_EQ(some->mode.text(), "video");
    EXPECT_EQ(some->files, std::vector<std::string>{"/media/clips/beach.MOV"});
    EXPECT_EQ(some->hold, 3.0);
    EXPECT_EQ(some->fps_num, 0u);
    EXPECT_EQ(some->duration, 0.0);
    EXPECT_FALSE(some->has_audio);

    auto fourteen = read_sequence_info(as_array(full, CELL_KEYS, 14));
    ASSERT_TRUE(fourteen.has_value());
    EXPECT_EQ(fourteen->mode.text(), "sequence");
    EXPECT_TRUE(fourteen->files.empty());
}

TEST(SequenceInfoReader, RefusesWhatIsNeitherObjectNorArray) {
    // Anything but an object or array is refused as a whole, with the value quoted in the
    // complaint; string contents are shown with their quotes, backslashes and newlines escaped.
    const ReadCase cases[] = {
        {"string", "x", "invalid type: string \"x\", expected struct SequenceInfo"},
        {"null", nullptr, "invalid type: null, expected struct SequenceInfo"},
        {"integer", 5, "invalid type: integer `5`, expected struct SequenceInfo"},
        {"float", 0.25, "invalid type: floating point `0.25`, expected struct SequenceInfo"},
        {"boolean", false, "invalid type: boolean `false`, expected struct SequenceInfo"},
        {"escaped string", "a\"b\\c\nd",
         "invalid type: string \"a\\\"b\\\\c\\nd\", expected struct SequenceInfo"},
    };
    for (const ReadCase& c : cases) {
        expect_read(c, read_sequence_info);
    }
}

// --- Reading a render request ----------------------------------------------------------------

TEST(RenderOptionsReader, ReadsEveryField) {
    // The frame rate 30000/1001 arrives as two integers, and crf as a u8 of 18.
    auto opts = read_render_options(full_options());
    ASSERT_TRUE(opts.has_value()) << opts.error();
    ASSERT_EQ(opts->cells.size(), 2u);
    // The cells keep the order of the input array, and each is read with the same rules as a lone
    // shot.
    EXPECT_EQ(opts->cells[1], sample_video());
    EXPECT_EQ(opts->cells[0].prefix, "shot_");
    EXPECT_EQ(opts->fps_num, 30000u);
    EXPECT_EQ(opts->fps_den, 1001u);
    EXPECT_EQ(opts->crf, 18);
    EXPECT_EQ(opts->out_width, 1920u);
    EXPECT_EQ(opts->out_height, 1080u);
    EXPECT_EQ(opts->output, "/out/video.mp4");
    EXPECT_EQ(opts->audio, std::optional<std::string>("/music/song.flac"));
    EXPECT_TRUE(opts->retime);
    EXPECT_FALSE(opts->spherical);
}

TEST(RenderOptionsReader, SoundtrackAndSwitchesHaveDefaults) {
    struct Case {
        const char* name;
        json value;
        std::optional<std::string> audio;
    };
    // A null audio and an absent one both give no soundtrack, but an empty string is kept as an
    // empty path.
    const Case cases[] = {
        {"audio null", with(full_options(), "audio", nullptr), std::nullopt},
        {"audio absent", without(full_options(), {"audio"}), std::nullopt},
        {"audio empty", with(full_options(), "audio", ""), std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opts = read_render_options(c.value);
        ASSERT_TRUE(opts.has_value()) << opts.error();
        EXPECT_EQ(opts->audio, c.audio);
    }

    // Setting spherical to true before removing it shows that the removal, not the earlier true,
    // decides the value.
    auto opts = read_render_options(
        without(with(full_options(), "spherical", true), {"retime", "spherical"}));
    ASSERT_TRUE(opts.has_value()) << opts.error();
    EXPECT_FALSE(opts->retime);
    EXPECT_FALSE(opts->spherical);

    // An empty cell list is accepted; nothing here requires at least one shot.
    auto empty = read_render_options(with(full_options(), "cells", json::array()));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_TRUE(empty->cells.empty());
}

TEST(RenderOptionsReader, RefusesWithTheFirstComplaint) {
    const json opts = full_options();
    // crf is a u8, so 255 is its largest accepted value and 300 or -1 are refused. Missing fields
    // are named in declaration order, fpsDen before output. A bad cell's complaint passes up
    // unchanged, without saying which cell or key, and among cells the first bad one is named.
    // cells sorts before crf and crf before fpsDen, so the cell's missing dir is reported although
    // crf is also out of range.
    const ReadCase cases[] = {
        {"crf too large", with(opts, "crf", 300), "invalid value: integer `300`, expected u8"},
        {"crf largest", with(opts, "crf", 255), nullptr},
        {"crf negative", with(opts, "crf", -1), "invalid value: integer `-1`, expected u8"},
        {"crf fraction", with(opts, "crf", 18.5),
         "invalid type: floating point `18.5`, expected u8"},
        {"no output", without(opts, {"output"}), "missing field `output`"},
        {"no fpsDen nor output", without(opts, {"output", "fpsDen"}), "missing field `fpsDen`"},
        {"no cells", without(opts, {"cells"}), "missing field `cells`"},
        {"fpsNum in other case", with(without(opts, {"fpsNum"}), "fpsnum", 30),
         "missing field `fpsNum`"},
        {"audio number", with(opts, "audio", 5), "invalid type: integer `5`, expected a string"},
        {"audio list", with(opts, "audio", json::array()),
         "invalid type: a sequence, expected a string"},
        {"retime text", with(opts, "retime", "yes"),
         "invalid type: string \"yes\", expected a boolean"},
        {"spherical number", with(opts, "spherical", 1),
         "invalid type: integer `1`, expected a boolean"},
        {"output null", with(opts, "output", nullptr), "invalid type: null, expected a string"},
        {"outWidth negative", with(opts, "outWidth", -1920),
         "invalid value: integer `-1920`, expected u32"},
        {"cells object", with(opts, "cells", json::object()),
         "invalid type: a map, expected a sequence"},
        {"cells string", with(opts, "cells", "all"),
         "invalid type: string \"all\", expected a sequence"},
        {"cell not a record", with(opts, "cells", json::array({required_cell(), 5})),
         "invalid type: integer `5`, expected struct SequenceInfo"},
        {"cell missing a field",
         with(opts, "cells", json::array({without(full_cell(), {"prefix"})})),
         "missing field `prefix`"},
        {"cell with a bad value",
         with(opts, "cells", json::array({with(full_cell(), "width", -1)})),
         "invalid value: integer `-1`, expected u32"},
        {"cell array too short",
         with(opts, "cells", json::array({as_array(full_cell(), CELL_KEYS, 13)})),
         "invalid length 13, expected struct SequenceInfo with 21 elements"},
        {"first bad cell wins",
         with(opts, "cells",
              json::array({with(full_cell(), "hold", "long"), with(full_cell(), "width", -1)})),
         "invalid type: string \"long\", expected f64"},
        // `cells` sorts before `crf`, `crf` before `fpsDen`.
        {"cells examined before crf",
         with(with(opts, "crf", 300), "cells", json::array({without(full_cell(), {"dir"})})),
         "missing field `dir`"},
        {"crf examined before fpsDen", with(with(opts, "fpsDen", "x"), "crf", 300),
         "invalid value: integer `300`, expected u8"},
        {"extra keys ignored", with(opts, "label", "mine"), nullptr},
        {"not a record", 1, "invalid type: integer `1`, expected struct RenderOptions"},
        {"text", "opts", "invalid type: string \"opts\", expected struct RenderOptions"},
        {"null", nullptr, "invalid type: null, expected struct RenderOptions"},
    };
    for (const ReadCase& c : cases) {
        expect_read(c, read_render_options);
    }
}

TEST(RenderOptionsReader, ReadsTheArrayForm) {
    json opts = full_options();
    // In array form a request needs at least eight elements, through output; audio may be null
    // there but cannot be left out, unlike in the object form.
    const ReadCase cases[] = {
        {"all 10", as_array(opts, OPTION_KEYS, 10), nullptr},
        {"9 elements", as_array(opts, OPTION_KEYS, 9), nullptr},
        {"8 elements", as_array(opts, OPTION_KEYS, 8), nullptr},
        {"8 with null audio", as_array(with(opts, "audio", nullptr), OPTION_KEYS, 8), nullptr},
        {"7 elements: audio must be there", as_array(opts, OPTION_KEYS, 7),
         "invalid length 7, expected struct RenderOptions with 10 elements"},
        {"empty", json::array(),
         "invalid length 0, expected struct RenderOptions with 10 elements"},
        {"11 elements",
         [&] {
             json a = as_array(opts, OPTION_KEYS, 10);
             a.push_back(false);
             return a;
         }(),
         "invalid length 11, expected fewer elements in array"},
        {"bad crf", as_array(with(opts, "crf", 256), OPTION_KEYS, 10),
         "invalid value: integer `256`, expected u8"},
    };
    for (const ReadCase& c : cases) {
        expect_read(c, read_render_options);
    }

    auto eight = read_render_options(as_array(opts, OPTION_KEYS, 8));
    ASSERT_TRUE(eight.has_value());
    EXPECT_EQ(eight->audio, std::optional<std::string>("/music/song.flac"));
    // Positions nine and ten are absent, so retime and spherical fall back to false, as with
    // absent keys.
    EXPECT_FALSE(eight->retime);
    EXPECT_FALSE(eight->spherical);
    EXPECT_EQ(eight->cells.size(), 2u);
}

} // namespace
