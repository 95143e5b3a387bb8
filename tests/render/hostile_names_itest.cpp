// Names that could change what the encoder reads, through the command driver with the real
// encoder: names no list can carry (line breaks, other control characters, bytes that are not
// UTF-8) are refused where they are found, with the reason; every other name, however odd, is
// read as exactly that file.

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

const std::string CONTROL = ": names with line breaks or other control characters can't be used. "
                            "Rename it and drop it again.";
const std::string NOT_TEXT = ": the name isn't valid UTF-8 text, so it can't be used. Rename it "
                             "and drop it again.";

// One red picture copied under every name asked for.
class Names : public ::testing::Test {
protected:
    void SetUp() override { make_picture(m_red, 32, 24, "0xFF0000"); }

    void frames(const fs::path& dir, const std::string& prefix, std::vector<int> numbers) {
        fs::create_directories(dir);
        for (int number : numbers) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%04d", number);
            fs::copy_file(m_red, dir / (prefix + digits + ".png"));
        }
    }

    json scan(const std::vector<fs::path>& paths) {
        json list = json::array();
        for (const fs::path& path : paths) {
            list.push_back(path.string());
        }
        return m_driver.send("scan_sequence", {{"paths", list}}).json;
    }

    TempFolder m_folder;
    fs::path m_red = m_folder / "red.png";
    DriverClient m_driver;
};

TEST_F(Names, TheScanRefusesNamesNoListCanCarryAndSaysWhy) {
    // The name of the report: frames whose names would write lines of their own into a gap
    // list, with the file such a line names lying beside them.
    const fs::path injected = m_folder / "injected";
    frames(injected, "x\nfile 'other.png'\ny_", {1, 2, 3, 5});
    fs::copy_file(m_red, injected / "other.png");
    const fs::path latin1 = m_folder / "latin1";
    frames(latin1, "caf\xE9_", {1, 2, 3});
    const fs::path tabbed = m_folder / "take\t2";
    frames(tabbed, "f_", {1, 2});
    const fs::path clips = m_folder / "clips";
    fs::create_directory(clips);
    make_clip(clips / "a\rb.mp4", 32, 24, "25", 0.2, false);
    fs::copy_file(clips / "a\rb.mp4", clips / "caf\xE9.mp4");
    const fs::path good = m_folder / "good";
    frames(good, "ok_", {1, 2});

    const json answer = scan({injected, latin1, tabbed, clips, good});
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    ASSERT_EQ(answer["ok"]["cells"].size(), 1u);
    EXPECT_EQ(answer["ok"]["cells"][0]["prefix"], "ok_");
    EXPECT_EQ(
        answer["ok"]["skipped"],
        (json{"x\u240Afile 'other.png'\u240Ay_0001.png" + CONTROL, "caf\uFFFD_0001.png" + NOT_TEXT,
              "take\u24092" + CONTROL, "a\u240Db.mp4" + CONTROL, "caf\uFFFD.mp4" + NOT_TEXT}));

    // Alone, such a folder is refused with its reason; loose pictures likewise.
    EXPECT_EQ(scan({injected}),
              (json{{"cmd", "scan_sequence"},
                    {"err", "x\u240Afile 'other.png'\u240Ay_0001.png" + CONTROL}}));
    fs::copy_file(m_red, m_folder / "a\x1b.png");
    EXPECT_EQ(scan({m_red, m_folder / "a\x1b.png"}),
              (json{{"cmd", "scan_sequence"}, {"err", "a\u241B.png" + CONTROL}}));
}

TEST_F(Names, ARequestCarryingSuchANameIsRefusedNotRendered) {
    const fs::path frames_dir = m_folder / "frames";
    frames(frames_dir, "y_", {1, 2, 3, 5});
    const fs::path output = m_folder / "out.mp4";
    struct Case {
        const char* name;
        SequenceInfo shot;
        std::string message;
    };
    SequenceInfo in_prefix =
        sequence_shot(frames_dir, "x\nfile 'other.png'\ny_", 4, "png", 1, 5, 1);
    SequenceInfo in_dir = sequence_shot(frames_dir.string() + "\n", "y_", 4, "png", 1, 5, 1);
    SequenceInfo in_ext = sequence_shot(frames_dir, "y_", 4, "png\r", 1, 3, 0);
    SequenceInfo in_files = slideshow_shot({m_red, m_folder / "b\n.png"}, 1.0);
    const Case cases[] = {
        {"prefix", in_prefix, "x\u240Afile 'other.png'\u240Ay_0001.png" + CONTROL},
        {"folder", in_dir, "frames\u240A" + CONTROL},
        {"extension", in_ext, "y_0001.png\u240D" + CONTROL},
        {"slideshow picture", in_files, "b\u240A.png" + CONTROL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json request = render_request(
            {sequence_shot(frames_dir, "y_", 4, "png", 1, 3, 0), c.shot}, 25, 1, 32, 24, output);
        EXPECT_EQ(m_driver.send("start_render", {{"opts", request}}).json,
                  (json{{"cmd", "start_render"}, {"err", c.message}}));
        EXPECT_FALSE(m_driver.next_event(std::chrono::milliseconds(200)).has_value());
        EXPECT_FALSE(fs::exists(driver_render_folder(m_driver.pid())));
        EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    }
}

TEST_F(Names, OddButPrintableNamesAreReadAsExactlyThoseFiles) {
    // Quotes, backslashes, '%', a leading '-' and the filter graph's own punctuation, in the
    // folder and in the frame names, through each writer: the numbered pattern, the gap list
    // and the slideshow's class lists.
    struct Case {
        const char* folder;
        const char* prefix;
    };
    const Case cases[] = {
        {"-lead 'single' \"double\"", "it's \"x\"_"},
        {"back\\slash 50%d %%", "%d%s_"},
        {"a,b;c[d]e:f=g", "-x[0:v];_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path dir = m_folder / c.folder;
        frames(dir, c.prefix, {1, 2, 3, 5});

        const json whole = scan({dir});
        ASSERT_TRUE(whole.contains("ok")) << whole.dump();
        json gaps = whole["ok"]["cells"][0];
        EXPECT_EQ(gaps["prefix"], c.prefix);
        EXPECT_EQ(gaps["missing"], 1);
        json complete = gaps;
        complete["end"] = 3;
        complete["count"] = 3;
        complete["missing"] = 0;
        const json loose = scan({dir / (std::string(c.prefix) + "0002.png"), m_red});
        ASSERT_TRUE(loose.contains("ok")) << loose.dump();
        const json slideshow = loose["ok"]["cells"][0];
        EXPECT_EQ(slideshow["mode"], "slideshow") << loose.dump();
        EXPECT_EQ(slideshow["count"], 2) << loose.dump();

        const fs::path output = dir / "all.mp4";
        json request = render_request({}, 10, 1, 32, 24, output);
        request["cells"] = json{complete, gaps, slideshow};
        const RenderEvents events = render_to_end(m_driver, request);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        const auto colours = frame_colours(output);
        // 3 + 5 frames, and 2 pictures of 3 seconds at 10 frames a second.
        ASSERT_EQ(colours.size(), 3u + 5u + 60u);
        for (const auto& colour : colours) {
            EXPECT_GT(colour[0], 200);
            EXPECT_LT(colour[1], 40);
            EXPECT_LT(colour[2], 40);
        }
    }
}

} // namespace
} // namespace rs::test
