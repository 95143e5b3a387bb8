/*
 * Unit tests that call dispatch_command directly, with a FakeApp and a RenderState and no driver
 * process. For an unknown name it returns no outcome. Otherwise the outcome's ok flag says whether
 * the call was answered or rejected, and its value holds JSON text or plain rejection text. The
 * tests fix exact name matching and the rejection text for each command's first missing or
 * mistyped argument. They also cover suggest_output's free path, cancel_render ignoring its
 * arguments, start_render's checks before it does any work, and the CommandCall accessors and
 * answer helpers. Side effects are checked through state.running, state.cancel, the fake app's
 * events and folders on disk.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatch.h"
#include "common/fake_app.h"
#include "discovery/thumbnails.h"
#include "platform/system.h"

using rs::app::CommandCall;
using rs::app::dispatch_command;

namespace {

using nlohmann::json;
using rs::app::CommandCall;
using rs::app::dispatch_command;

// The name includes this process's id, for example temp_dir()/rlsmith-4242-render for process
// 4242; refused start_render calls must leave it absent.
std::filesystem::path render_folder() {
    return rs::platform::temp_dir() /
           ("rlsmith-" + std::to_string(rs::platform::process_id()) + "-render");
}

// Options that decode fully: one cell of three 64x48 frames s_01 to s_03 in /f. The cases below
// each change one field, so any error comes from that field alone.
json valid_opts() {
    return json::parse(R"({"cells":[{"dir":"/f","prefix":"s_","pad":2,"ext":"png","start":1,
        "end":3,"count":3,"missing":0,"width":64,"height":48,"firstFrame":"/f/s_01.png",
        "defaultOutput":"/f/s.mp4","otherSequences":0,"sizeMismatch":false}],
        "fpsNum":24,"fpsDen":1,"crf":20,"outWidth":64,"outHeight":48,"output":"/f/out.mp4"})");
}

// Each test gets its own fake app and render state, so flags and recorded events from one test do
// not carry into another.
class Dispatch : public ::testing::Test {
protected:
    rs::test::FakeApp app;
    rs::render::RenderState state;
};

TEST_F(Dispatch, NamesMatchExactly) {
    // These include case variants, truncations, extra characters, surrounding spaces, a hyphen,
    // and names that are not commands (run_app, on_close_requested).
    const char* names[] = {"",
                           "Cancel_render",
                           "CANCEL_RENDER",
                           "cancel_rendeR",
                           "cancel_rende",
                           "cancel_renders",
                           " cancel_render",
                           "cancel_render ",
                           "cancel-render",
                           "cancelrender",
                           "Start_render",
                           "start_rende",
                           "start_renderx",
                           "Scan_sequence",
                           "scan_sequences",
                           "Thumbnail",
                           "thumbnai",
                           "Suggest_output",
                           "probe_audi",
                           "PROBE_AUDIO",
                           "run_app",
                           "on_close_requested"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dispatch_command(app, state, name, json::object()).has_value());
    }
    // This is 14 bytes with a trailing NUL, so a comparison that stops at the terminator would
    // wrongly match cancel_render.
    std::string with_nul("cancel_render\0", 14);
    EXPECT_FALSE(dispatch_command(app, state, with_nul, json::object()).has_value());
    // No unknown name started a render or emitted an event.
    EXPECT_FALSE(state.running.load());
    EXPECT_TRUE(app.events().empty());
}

TEST_F(Dispatch, EveryCommandNamesItsFirstMissingOrBadArgument) {
    // The folder is removed first, so the check at the end shows that a refused thumbnail call did
    // not create it.
    std::filesystem::remove_all(rs::discovery::thumbnail_folder());
    struct Case {
        const char* name;
        json args;
        std::string text;
    };
    // Arguments are checked in a fixed order: for suggest_output a missing dir is reported even
    // when base is mistyped, and base is looked at only once dir is valid. Null args count as
    // missing every key.
    const Case cases[] = {
        {"scan_sequence", json::object(),
         "invalid args `paths` for command `scan_sequence`: command scan_sequence missing "
         "required key paths"},
        {"scan_sequence", json{{"paths", "/tmp"}},
         "invalid args `paths` for command `scan_sequence`: invalid type: string \"/tmp\", "
         "expected a sequence"},
        {"thumbnail", json{{"cells", json::object()}},
         "invalid args `cell` for command `thumbnail`: command thumbnail missing required key "
         "cell"},
        {"thumbnail", json{{"cell", json::object()}},
         "invalid args `cell` for command `thumbnail`: missing field `dir`"},
        {"suggest_output", json::object(),
         "invalid args `dir` for command `suggest_output`: command suggest_output missing "
         "required key dir"},
        {"suggest_output", json{{"base", 1}},
         "invalid args `dir` for command `suggest_output`: command suggest_output missing "
         "required key dir"},
        {"suggest_output", json{{"dir", "/tmp"}},
         "invalid args `base` for command `suggest_output`: command suggest_output missing "
         "required key base"},
        {"suggest_output", json{{"dir", "/tmp"}, {"base", nullptr}},
         "invalid args `base` for command `suggest_output`: invalid type: null, expected a "
         "string"},
        {"probe_audio", json(),
         "invalid args `path` for command `probe_audio`: command probe_audio missing required "
         "key path"},
        {"probe_audio", json{{"path", json::array({"/a.wav"})}},
         "invalid args `path` for command `probe_audio`: invalid type: a sequence, expected a "
         "string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        auto outcome = dispatch_command(app, state, c.name, c.args);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->value, c.text);
    }
    // A refused thumbnail makes no folder.
    EXPECT_FALSE(std::filesystem::exists(rs::discovery::thumbnail_folder()));
}

TEST_F(Dispatch, SuggestOutputAnswersAFreePathAsText) {
    // A folder per process, so parallel test runs do not find each other's files.
    auto dir = std::filesystem::temp_directory_path() /
               ("rs-dispatch-" + std::to_string(rs::platform::process_id()));
    std::filesystem::create_directories(dir);
    // The extra key x is ignored.
    auto outcome = dispatch_command(app, state, "suggest_output",
                                    json{{"dir", dir.string()}, {"base", "shot_"}, {"x", 1}});
    // Once shot.mp4 exists, the next suggestion is shot (2).mp4. Both calls run before cleanup,
    // and the assertions run after it, so a failing ASSERT cannot leave the folder behind.
    std::ofstream(dir / "shot.mp4") << "taken";
    auto second = dispatch_command(app, state, "suggest_output",
                                   json{{"dir", dir.string()}, {"base", "shot_"}});
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok);
    // The value is JSON text, so the path is compared in its quoted, serialized form.
    EXPECT_EQ(outcome->value, json((dir / "shot.mp4").string()).dump());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->value, json((dir / "shot (2).mp4").string()).dump());
}

TEST_F(Dispatch, CancelRenderAnswersNullWhateverItIsSent) {
    const json args[] = {json(), json::object(), json::array({1, 2}), json("x"),
                         json::parse(R"({"state":5,"force":true})")};
    for (const json& value : args) {
        SCOPED_TRACE(value.dump());
        auto outcome = dispatch_command(app, state, "cancel_render", value);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->ok);
        // The value is the JSON text null, not an empty string.
        EXPECT_EQ(outcome->value, "null");
    }
    // Without a running render nothing changes, the cancel flag included.
    EXPECT_FALSE(state.cancel.load());
    EXPECT_FALSE(state.running.load());
    EXPECT_TRUE(app.events().empty());
}

TEST_F(Dispatch, StartRenderRefusesMissingOrUndecodableOptionsBeforeItsBody) {
    // Cleared first, so the exists check in the loop only sees what these calls create.
    std::filesystem::remove_all(render_folder());
    const std::string missing = "invalid args `opts` for command `start_render`: command "
                                "start_render missing required key opts";
    struct Case {
        const char* name;
        json args;
        std::string text;
    };
    // Args that are null, an array, or text, or that spell the key as Opts, all count as missing
    // opts. Only opts null reaches decoding, and it fails against RenderOptions.
    const Case cases[] = {
        {"no opts", json::object(), missing},
        {"args null", json(), missing},
        {"args a list", json::array({valid_opts()}), missing},
        {"args a text", json("opts"), missing},
        {"other case", json{{"Opts", valid_opts()}}, missing},
        {"opts null", json{{"opts", nullptr}},
         "invalid args `opts` for command `start_render`: invalid type: null, expected struct "
         "RenderOptions"},
        {"crf out of range",
         json{{"opts",
               [] {
                   json o = valid_opts();
                   // 300 is outside u8, 0 to 255.
                   o["crf"] = 300;
                   return o;
               }()}},
         "invalid args `opts` for command `start_render`: invalid value: integer `300`, expected "
         "u8"},
        {"output missing",
         json{{"opts",
               [] {
                   json o = valid_opts();
                   o.erase("output");
                   return o;
               }()}},
         "invalid args `opts` for command `start_render`: missing field `output`"},
        {"bad cell",
         json{{"opts",
               [] {
                   json o = valid_opts();
                   // A nested error names only the field, dir, not which cell it belongs to.
                   o["cells"][0].erase("dir");
                   return o;
               }()}},
         "invalid args `opts` for command `start_render`: missing field `dir`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = dispatch_command(app, state, "start_render", c.args);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->value, c.text);
        // The running flag and the render folder are checked after each case, so a refusal is
        // shown to come before any work starts.
        EXPECT_FALSE(state.running.load());
        EXPECT_FALSE(std::filesystem::exists(render_folder()));
    }
    EXPECT_TRUE(app.events().empty());
}

TEST_F(Dispatch, ExtraKeysAreIgnoredAndTheBodysRejectionPassesUnchanged) {
    json opts = valid_opts();
    // fpsDen 0 decodes, but start_render's own check rejects it. That text is passed through
    // without the invalid args prefix, and the extra keys state and app are ignored.
    opts["fpsDen"] = 0;
    auto outcome = dispatch_command(app, state, "start_render",
                                    json{{"opts", opts}, {"state", "mine"}, {"app", 1}});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->value, "Invalid frame rate.");
    EXPECT_FALSE(state.running.load());

    // Setting running by hand makes valid options meet the busy check. The refused call leaves the
    // flag as it was.
    state.running = true;
    auto busy = dispatch_command(app, state, "start_render", json{{"opts", valid_opts()}});
    ASSERT_TRUE(busy.has_value());
    EXPECT_FALSE(busy->ok);
    EXPECT_EQ(busy->value, "A render is already running.");
    EXPECT_TRUE(state.running.load());
}

// Each accessor reads one key from the args given at construction. The rejection text uses the
// command name given there, suggest_output here, even for keys that command never reads.
TEST(CommandCallArguments, TakeOneKeyWithTheExactTexts) {
    rs::test::FakeApp app;
    rs::render::RenderState state;
    const json args = json::parse(R"({"dir":"/tmp","base":5,"paths":["/a",7],"list":["/a","/b"],
        "cell":{"dir":"/f"},"opts":[]})");
    CommandCall call(app, state, "suggest_output", args);

    auto dir = call.text("dir");
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, "/tmp");
    auto list = call.text_list("list");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, (std::vector<std::string>{"/a", "/b"}));

    struct Case {
        const char* name;
        std::string error;
        std::string text;
    };
    // The rejection names the first element that is not a string, 7. Keys are case-sensitive, so
    // Cell is absent even though cell exists. An empty array for opts is read as a sequence of
    // fields and fails on its length.
    const Case cases[] = {
        {"absent text", call.text("missing").error(),
         "invalid args `missing` for command `suggest_output`: command suggest_output missing "
         "required key missing"},
        {"text of another type", call.text("base").error(),
         "invalid args `base` for command `suggest_output`: invalid type: integer `5`, expected "
         "a string"},
        {"list with a number", call.text_list("paths").error(),
         "invalid args `paths` for command `suggest_output`: invalid type: integer `7`, expected "
         "a string"},
        {"list given a text", call.text_list("dir").error(),
         "invalid args `dir` for command `suggest_output`: invalid type: string \"/tmp\", "
         "expected a sequence"},
        {"shot lacking fields", call.sequence_info("cell").error(),
         "invalid args `cell` for command `suggest_output`: missing field `prefix`"},
        {"absent shot", call.sequence_info("Cell").error(),
         "invalid args `Cell` for command `suggest_output`: command suggest_output missing "
         "required key Cell"},
        {"request as a short list", call.render_options("opts").error(),
         "invalid args `opts` for command `suggest_output`: invalid length 0, expected struct "
         "RenderOptions with 10 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error, c.text);
    }

    // When the args are an array rather than an object, sequence_info reports the key as missing.
    const json one_element = json::array({json::object()});
    CommandCall not_an_object(app, state, "thumbnail", one_element);
    EXPECT_EQ(not_an_object.sequence_info("cell").error(),
              "invalid args `cell` for command `thumbnail`: command thumbnail missing required "
              "key cell");
}

TEST(CommandOutcomes, AnswersAreJsonAndRejectionsPlainText) {
    EXPECT_EQ(rs::app::answer_null().value, "null");
    EXPECT_TRUE(rs::app::answer_null().ok);
    // answer_text serializes the text as a JSON string, so the quote and the backslash are
    // escaped.
    auto text = rs::app::answer_text("/tmp/a \"b\"\\c.mp4");
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.value, R"("/tmp/a \"b\"\\c.mp4")");
    // A byte that is not valid UTF-8 is replaced, not passed through or rejected.
    EXPECT_EQ(rs::app::answer_text("bad\xFF").value, "\"bad\xEF\xBF\xBD\"");
    // answer_json passes the given JSON text on unchanged.
    EXPECT_EQ(rs::app::answer_json(R"({"duration":1.5})").value, R"({"duration":1.5})");
    // reject keeps its text plain: the quotes stay unescaped.
    auto rejected = rs::app::reject("Couldn't start the encoder: \"x\"");
    EXPECT_FALSE(rejected.ok);
    EXPECT_EQ(rejected.value, "Couldn't start the encoder: \"x\"");
}

} // namespace
