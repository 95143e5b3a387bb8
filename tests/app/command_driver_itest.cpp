/*
 * Integration tests that start the built command driver through DriverClient, write JSON call
 * lines to it, and compare its answer lines character for character. Each test sends its calls in
 * order and checks either the whole reply line or just its ok or err part. It then calls finish,
 * which closes the driver's input and expects exit code 0. The cases cover misspelled command
 * names, missing or mistyped arguments, arguments nested very deeply, a line that is not JSON, and
 * suggested output paths. The last test starts a real render just before the input ends and reads
 * its events after the driver exits.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "platform/process.h"

namespace {

using nlohmann::json;
using rs::test::DriverClient;

using rs::test::TempFolder;

// Each name differs from a real command by case or by one character, or is empty, so none of them
// may match; every reply echoes the name exactly as sent, inside the same not-found text.
TEST(CommandDriver, RejectsUnknownNamesWithTheShellsText) {
    DriverClient driver;
    const char* names[] = {"nope",           "Start_render",  "cancel_rende",
                           "cancel_renderr", "SCAN_SEQUENCE", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto reply = driver.send(name, json::object());
        // The expected line is built and serialized with the same JSON library, so key order and
        // escaping match the driver's answer without writing each literal out by hand.
        json expected = {{"cmd", name}, {"err", std::string("Command ") + name + " not found"}};
        EXPECT_EQ(reply.line, expected.dump());
    }
    // send without arguments sends an empty args object; this literal fixes the exact key order
    // and spacing of a rejection line.
    EXPECT_EQ(driver.send("nope").line, R"({"cmd":"nope","err":"Command nope not found"})");
    EXPECT_EQ(driver.finish(), 0);
    // A rejected call writes only its answer line: no events and no stray output.
    EXPECT_TRUE(driver.remaining_events().empty());
    EXPECT_TRUE(driver.stray_lines().empty());
}

TEST(CommandDriver, RejectsMissingAndBadArgumentsWithTheExactTexts) {
    DriverClient driver;
    // The rejection text names the argument key and the command, then gives the decoding error.
    EXPECT_EQ(driver.send("start_render", json::object()).line,
              R"({"cmd":"start_render","err":"invalid args `opts` for command `start_render`: )"
              R"(command start_render missing required key opts"})");
    // A call line with no args key at all gets the same rejection as one with an empty args
    // object.
    EXPECT_EQ(driver.send_line(R"({"cmd":"start_render"})").error(),
              "invalid args `opts` for command `start_render`: command start_render missing "
              "required key opts");
    // Here fpsNum is also absent, but the out-of-range crf (300 does not fit in u8, 0 to 255) is
    // what gets reported.
    EXPECT_EQ(
        driver.send("start_render", {{"opts", {{"cells", json::array()}, {"crf", 300}}}}).error(),
        "invalid args `opts` for command `start_render`: invalid value: integer `300`, "
        "expected u8");
    // Only cells is given; the field reported as missing is fpsNum.
    EXPECT_EQ(driver.send("start_render", {{"opts", {{"cells", json::array()}}}}).error(),
              "invalid args `opts` for command `start_render`: missing field `fpsNum`");
    EXPECT_EQ(driver.finish(), 0);
}

// Arguments nested 100,000 deep are answered as the window answers them, and the driver goes on.
TEST(CommandDriver, DeeplyNestedArgumentsAreAnsweredWithTheUsualTexts) {
    // Joined, these make one valid empty array nested 100,000 levels deep; the driver must parse
    // it and answer normally.
    const std::string open(100000, '[');
    const std::string close(100000, ']');
    struct Case {
        const char* name;
        std::string line;
        std::string answer;
    } cases[] = {
        {"arguments", R"({"cmd":"scan_sequence","args":)" + open + close + "}",
         R"({"cmd":"scan_sequence","err":"invalid args `paths` for command `scan_sequence`: )"
         R"(command scan_sequence missing required key paths"})"},
        {"one argument", R"({"cmd":"scan_sequence","args":{"paths":)" + open + close + "}}",
         R"({"cmd":"scan_sequence","err":"invalid args `paths` for command `scan_sequence`: )"
         R"(invalid type: a sequence, expected a string"})"},
        {"shot", R"({"cmd":"thumbnail","args":{"cell":{"dir":)" + open + close + "}}}",
         R"({"cmd":"thumbnail","err":"invalid args `cell` for command `thumbnail`: )"
         R"(invalid type: a sequence, expected a string"})"},
        {"ignored key", R"({"cmd":"cancel_render","args":{"x":)" + open + close + "}}",
         R"({"cmd":"cancel_render","ok":null})"},
    };
    // One driver serves every case, so a correct answer to a later case also shows the driver kept
    // running after the earlier ones.
    DriverClient driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(driver.send_line(c.line).line, c.answer);
    }
    // A final plain call shows the driver still answers after all the nested inputs.
    EXPECT_EQ(driver.send_line(R"({"cmd":"cancel_render"})").line,
              R"({"cmd":"cancel_render","ok":null})");
    EXPECT_EQ(driver.finish(), 0);
}

TEST(CommandDriver, AnswersEachCallInTurnAndCancelTakesAnyArguments) {
    DriverClient driver;
    // cancel_render is answered with ok null whether args is absent, an array, or an object with
    // arbitrary keys.
    EXPECT_EQ(driver.send_line(R"({"cmd":"cancel_render"})").line,
              R"({"cmd":"cancel_render","ok":null})");
    EXPECT_EQ(driver.send("cancel_render", json::array({1})).line,
              R"({"cmd":"cancel_render","ok":null})");
    EXPECT_EQ(driver.send("cancel_render", {{"anything", true}}).line,
              R"({"cmd":"cancel_render","ok":null})");
    // A line that is not JSON gets cmd null and an err that repeats the line; finish returning 0
    // below shows the driver keeps reading after it.
    EXPECT_EQ(driver.send_line("not json").line,
              R"({"cmd":null,"err":"bad request line: not json"})");
    EXPECT_EQ(driver.finish(), 0);
}

// The folder is new and empty, so base "shot_" gives shot.mp4 in it: the trailing underscore is
// dropped from the file name.
TEST(CommandDriver, SuggestsAFreeOutputPath) {
    TempFolder folder;
    DriverClient driver;
    const std::string dir = folder.path().string();
    json expected = {{"cmd", "suggest_output"}, {"ok", dir + "/shot.mp4"}};
    EXPECT_EQ(driver.send("suggest_output", {{"dir", dir}, {"base", "shot_"}}).line,
              expected.dump());

    // /tmp may already hold other files, so only the prefix and the path being free are checked,
    // not the exact name.
    auto in_tmp =
        driver.send_line(R"({"cmd":"suggest_output","args":{"dir":"/tmp","base":"shot_"}})");
    ASSERT_TRUE(in_tmp.ok()) << in_tmp.line;
    std::string path = in_tmp.value().get<std::string>();
    // rfind starting at position 0 only tests whether the path begins with /tmp/shot.
    EXPECT_EQ(path.rfind("/tmp/shot", 0), 0u) << path;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;

    EXPECT_EQ(driver.send("suggest_output", json::object()).error(),
              "invalid args `dir` for command `suggest_output`: command suggest_output missing "
              "required key dir");
    EXPECT_EQ(driver.send("suggest_output", {{"dir", 5}, {"base", "x"}}).error(),
              "invalid args `dir` for command `suggest_output`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(driver.finish(), 0);
}

TEST(CommandDriver, AtTheEndOfInputWaitsForTheRendersFinalEvent) {
    TempFolder folder;
    // The build places an encoder launcher there; without it no frames can be made, so the test
    // stops early.
    const std::filesystem::path encoder = REELSMITH_BUILD_DIR "/ffmpeg";
    ASSERT_TRUE(std::filesystem::exists(encoder)) << "the encoder launcher is not provisioned";
    // Makes three 64x48 test-pattern frames, shot_0001.png to shot_0003.png, matching the %04d
    // pattern.
    auto made =
        rs::platform::run_captured(encoder, {"-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                             "-i", "testsrc=size=64x48:rate=1", "-frames:v", "3",
                                             (folder.path() / "shot_%04d.png").string()});
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(made->status.success()) << made->err;

    const std::string dir = folder.path().string();
    // Describes those frames: pad 4 matches %04d, frames 1 to 3, count 3, none missing, size
    // 64x48.
    json cell = {{"dir", dir},
                 {"prefix", "shot_"},
                 {"pad", 4},
                 {"ext", "png"},
                 {"start", 1},
                 {"end", 3},
                 {"count", 3},
                 {"missing", 0},
                 {"width", 64},
                 {"height", 48},
                 {"firstFrame", dir + "/shot_0001.png"},
                 {"defaultOutput", dir + "/shot.mp4"},
                 {"otherSequences", 0},
                 {"sizeMismatch", false}};
    // The output size equals the frame size; audio is null, so no audio file is given.
    json opts = {{"cells", json::array({cell})},
                 {"fpsNum", 24},
                 {"fpsDen", 1},
                 {"crf", 30},
                 {"outWidth", 64},
                 {"outHeight", 48},
                 {"output", dir + "/out.mp4"},
                 {"audio", nullptr}};

    DriverClient driver;
    auto reply = driver.send("start_render", {{"opts", opts}});
    // ok null only means the render was accepted; it is still running after this answer.
    EXPECT_EQ(reply.line, R"({"cmd":"start_render","ok":null})");
    // The input ends at once; the driver must still see the render through.
    EXPECT_EQ(driver.finish(), 0);
    // After exit, remaining_events returns every event the driver wrote, because none were taken
    // earlier.
    auto events = driver.remaining_events();
    ASSERT_FALSE(events.empty());
    // The last event is render-done, and its payload is the output path.
    EXPECT_EQ(events.back().name, "render-done") << events.back().line;
    EXPECT_EQ(events.back().payload, dir + "/out.mp4");
    // i stops at size minus 2, so every event before the last is checked not to be a final one.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_FALSE(rs::render::is_final_event(events[i].name)) << events[i].line;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out.mp4"));
    EXPECT_TRUE(driver.stray_lines().empty());
}

} // namespace
