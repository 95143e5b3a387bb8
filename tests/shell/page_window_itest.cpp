// The application's page in the real window with the real native side and encoder: drops of
// generated frames, clips, pictures and sound, the shot rows with their thumbnails, and renders
// followed to their end (done, cancelled, failed). Screenshots of each view go to
// test-results/window/ in the build folder, for a person to look at.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/support/probe_client.h"

namespace fs = std::filesystem;
using nlohmann::json;
using rs::test::ProbeProcess;
using rs::test::TempFolder;

namespace {

// Runs a program of the build to its end; its standard output. Fails the test when it fails.
std::string run_tool(const char* name, const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(REELSMITH_BUILD_DIR) + "/" + name};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    int status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                      &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    std::string text = out != nullptr ? out : "";
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << name << ": " << err;
    g_free(out);
    g_free(err);
    return text;
}

void encode(std::vector<std::string> args) {
    args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
    run_tool("ffmpeg", args);
}

// Numbered frames frame_0001.png.. of moving test pictures.
void make_frames(const fs::path& dir, int count, int width, int height) {
    fs::create_directories(dir);
    encode({"-f", "lavfi", "-i",
            "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=24",
            "-frames:v", std::to_string(count), (dir / "frame_%04d.png").string()});
}

json probe_file(const fs::path& path) {
    return json::parse(run_tool("ffprobe", {"-v", "error", "-count_frames", "-show_streams",
                                            "-show_format", "-of", "json", path.string()}));
}

fs::path results_folder() {
    fs::path dir = fs::path(REELSMITH_BUILD_DIR) / "test-results" / "window";
    fs::create_directories(dir);
    return dir;
}

// The page's view: the body's data-view.
const char* const VIEW = "document.body.dataset.view";

// Every row's thumbnail has arrived and decoded.
const char* const THUMBS_LOADED =
    "[...document.querySelectorAll('#shots li.shot')].every((row) => {"
    "  const img = row.querySelector('img.thumb');"
    "  return img && img.complete && img.naturalWidth > 0; })";

class PageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
    }

    // The application's page, loaded and with its scripts run. `dark` starts the window with
    // the dark variant of the theme, which the web view reports as the dark colour scheme.
    void start(bool dark = false) {
        if (dark) {
            g_setenv("GTK_THEME", "Adwaita:dark", TRUE);
        } else {
            g_unsetenv("GTK_THEME");
        }
        probe = std::make_unique<ProbeProcess>(ProbeProcess::Pages::App, home.path());
        g_unsetenv("GTK_THEME");
        ASSERT_TRUE(probe->request({{"op", "loaded"}}).has_value()) << "the page did not load";
        ASSERT_EQ(wait_for("document.getElementById('ver').textContent !== ''", 5), true);
        ASSERT_EQ(wait_for(VIEW, 1), "empty");
    }

    // Polls a page expression until it is truthy or the time is up; its last value.
    json wait_for(const std::string& expression, int seconds) {
        const std::string value = "(" + expression + ")";
        const std::string body = "const until = Date.now() + " + std::to_string(seconds * 1000) +
                                 ";\n"
                                 "let value = " +
                                 value +
                                 ";\n"
                                 "while (!value && Date.now() < until) {\n"
                                 "    await new Promise((resolve) => setTimeout(resolve, 25));\n"
                                 "    value = " +
                                 value +
                                 ";\n"
                                 "}\n"
                                 "return value;";
        return probe->eval(body, std::chrono::seconds(seconds + 30));
    }

    // The paths reach the page as a drop on the window does: enter, over, drop.
    void drop(const std::vector<fs::path>& paths) {
        json list = json::array();
        for (const auto& path : paths) {
            list.push_back(path.string());
        }
        probe->eval("await shell.invoke('probe_drop', {paths: " + list.dump() + "});");
    }

    void click(const std::string& id) {
        probe->eval("document.getElementById('" + id + "').click();");
    }

    // Saves the visible page once it has been painted.
    void screenshot(const std::string& name) {
        probe->eval("await new Promise((resolve) => requestAnimationFrame(() => "
                    "requestAnimationFrame(resolve)));");
        fs::path shot = results_folder() / (name + ".png");
        fs::remove(shot);
        auto saved = probe->request({{"op", "screenshot"}, {"path", shot.string()}});
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE((*saved)["ok"].get<bool>()) << *saved;
        EXPECT_GT(fs::file_size(shot), 1000u) << shot;
    }

    json rows() {
        return probe->eval(R"JS(
            return [...document.querySelectorAll('#shots li.shot')].map((row) =>
                [row.querySelector('.name').textContent, row.querySelector('.detail').textContent]);
        )JS");
    }

    TempFolder home;
    TempFolder media;
    std::unique_ptr<ProbeProcess> probe;
};

class ColourSchemeTest : public PageWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ColourSchemeTest, DroppedFramesClipAndPictureShowAsRowsWithThumbnails) {
    const bool dark = GetParam();
    const std::string scheme = dark ? "dark" : "light";
    fs::path frames = media.path() / "Frames été";
    make_frames(frames, 24, 320, 240);
    fs::path clip = media.path() / "clip.mp4";
    encode({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
            "aac", "-shortest", clip.string()});
    fs::path still = media.path() / "still.png";
    encode({"-f", "lavfi", "-i", "testsrc2=size=200x100", "-frames:v", "1", still.string()});

    start(dark);
    EXPECT_EQ(probe->eval("return matchMedia('(prefers-color-scheme: dark)').matches"), dark);
    screenshot("drop-zone-" + scheme);

    drop({frames, clip, still});
    ASSERT_EQ(wait_for("document.querySelectorAll('#shots li.shot').length === 3", 20), true);
    EXPECT_EQ(wait_for(THUMBS_LOADED, 20), true);
    EXPECT_EQ(probe->eval(std::string("return ") + VIEW), "ready");
    json shown = rows();
    ASSERT_EQ(shown.size(), 3u) << shown;
    // In the natural order of their names, as the scan answers them.
    EXPECT_EQ(shown[0], json({"clip.mp4", "Video · 320 × 240 · 24 fps · 2.0 s · has sound"}));
    EXPECT_EQ(shown[1], json({"frame_####.png", "24 frames · 320 × 240 · 1.0 s"}));
    EXPECT_EQ(shown[2][0], "still.png");
    EXPECT_EQ(shown[2][1].get<std::string>().rfind("1 picture · 200 × 100 · ", 0), 0u)
        << shown[2][1];
    screenshot("shots-" + scheme);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ColourSchemeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

TEST_F(PageWindowTest, DroppedFramesAndSoundBecomeASavedVideo) {
    fs::path frames = media.path() / "Frames";
    make_frames(frames, 48, 320, 240);
    fs::path tone = media.path() / "tone.wav";
    encode({"-f", "lavfi", "-i", "sine=frequency=330:duration=3", tone.string()});

    start();
    drop({frames});
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'ready'", 20), true);
    EXPECT_EQ(wait_for(THUMBS_LOADED, 20), true);
    // Sound alone dropped onto the settings becomes the soundtrack.
    drop({tone});
    EXPECT_EQ(wait_for("document.getElementById('audio-name').textContent === "
                       "'tone.wav · 3.0 s'",
                       20),
              true);
    std::string shown_output = probe->eval("return document.getElementById('output').value");
    screenshot("settings");
    // The window shows the top of the settings; the rest is below it.
    probe->eval("document.getElementById('render').scrollIntoView({block: 'end'});");
    screenshot("settings-end");

    click("render");
    ASSERT_EQ(wait_for(std::string(VIEW) + " !== 'rendering' && " + VIEW, 60), "done");
    json done = probe->eval(R"JS(
        return [document.querySelector('#done .result-title').textContent,
                document.getElementById('done-path').textContent];
    )JS");
    ASSERT_EQ(done[0], "Your video is ready");
    screenshot("done");

    // Saved in the frames' folder under the name the settings showed (its end, when long).
    const std::string output = done[1];
    EXPECT_EQ(fs::path(output).parent_path().parent_path(), media.path()) << output;
    const std::string ellipsis = "…";
    if (shown_output.starts_with(ellipsis)) {
        shown_output.erase(0, ellipsis.size());
    }
    EXPECT_TRUE(output.ends_with(shown_output)) << output << " / " << shown_output;
    ASSERT_TRUE(fs::exists(output)) << output;
    json info = probe_file(output);
    json video;
    json audio;
    for (const auto& stream : info["streams"]) {
        (stream["codec_type"] == "video" ? video : audio) = stream;
    }
    ASSERT_TRUE(video.is_object()) << info;
    EXPECT_EQ(video["nb_read_frames"], "48");
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 240);
    EXPECT_EQ(video["r_frame_rate"], "24/1");
    ASSERT_TRUE(audio.is_object()) << info;
    EXPECT_EQ(audio["codec_type"], "audio");
    // The longer soundtrack is cut where the video ends.
    EXPECT_LT(std::stod(info["format"]["duration"].get<std::string>()), 2.1);
}

TEST_F(PageWindowTest, CancelInTheMiddleReturnsToTheSettings) {
    // Many small frames made into a large video: a render that runs long enough for the cancel
    // to reach it in the middle even when the machine is busy.
    fs::path frames = media.path() / "Long";
    make_frames(frames, 1200, 320, 240);

    start();
    drop({frames});
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'ready'", 20), true);
    probe->eval(R"JS(
        const size = document.getElementById('size');
        size.value = '1080';
        size.dispatchEvent(new Event('change', { bubbles: true }));
    )JS");
    json output = probe->eval("return document.getElementById('output').value");

    click("render");
    json progress = wait_for("/^Making the video… [1-9]\\d*%$/.test("
                             "document.getElementById('progress-text').textContent) && "
                             "document.getElementById('progress-text').textContent",
                             30);
    ASSERT_TRUE(progress.is_string()) << progress;
    EXPECT_EQ(probe->eval(std::string("return ") + VIEW), "rendering");
    screenshot("rendering");

    click("cancel");
    ASSERT_EQ(wait_for(std::string(VIEW) + " !== 'rendering' && " + VIEW, 30), "ready");
    EXPECT_EQ(rows(),
              json::array({json::array({"frame_####.png", "1200 frames · 320 × 240 · 50.0 s"})}));
    EXPECT_EQ(probe->eval("return [document.getElementById('size').value, "
                          "document.getElementById('output').value]"),
              json({"1080", output}));
    // Nothing of the unfinished video is left beside the frames.
    for (const auto& entry : fs::directory_iterator(frames)) {
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    }
}

// A render whose page process is ended in the middle, with the fresh page's view, progress and
// keyboard once it has loaded.
class PageCrashTest : public PageWindowTest {
protected:
    // The window's child processes other than WebKit's own: the encoder of the running render.
    std::vector<int> encoders() {
        std::vector<int> all = rs::test::child_processes(probe->pid(), "");
        std::vector<int> webkit = rs::test::child_processes(probe->pid(), "WebKit");
        std::erase_if(all, [&](int pid) { return std::ranges::count(webkit, pid) > 0; });
        return all;
    }

    // Starts a render of `count` frames made into a 1080p video and ends the page's process once
    // the render has reported progress; answers the output path. With `quiet` the encoder is
    // held stopped from just before then, so the render reports nothing more meanwhile.
    std::string render_and_crash(int count, bool quiet = false) {
        fs::path frames = media.path() / "Long";
        make_frames(frames, count, 320, 240);
        start();
        drop({frames});
        EXPECT_EQ(wait_for(std::string(VIEW) + " === 'ready'", 20), true);
        probe->eval(R"JS(
            const size = document.getElementById('size');
            size.value = '1080';
            size.dispatchEvent(new Event('change', { bubbles: true }));
        )JS");
        const std::string output = probe->eval("return outputPath");
        click("render");
        EXPECT_TRUE(wait_for(PROGRESS, 60).get<bool>());
        if (quiet) {
            stopped = encoders();
            EXPECT_EQ(stopped.size(), 1u);
            for (int pid : stopped) {
                kill(pid, SIGSTOP);
            }
        }
        EXPECT_GT(rs::test::crash_page(*probe), 0);
        EXPECT_TRUE(rs::test::wait_for_fresh_page(*probe, std::chrono::seconds(60)));
        return output;
    }

    // The fresh page as a person sees it: its view, the focused control, the progress text and
    // the number of shots.
    json fresh_view() {
        return probe->eval("return [document.body.dataset.view, document.activeElement.id, "
                           "document.getElementById('progress-text').textContent, "
                           "document.querySelectorAll('#shots li.shot').length]");
    }

    // Lets a held encoder go on.
    void resume() {
        for (int pid : std::exchange(stopped, {})) {
            kill(pid, SIGCONT);
        }
    }

    void TearDown() override { resume(); }

    std::vector<int> stopped;

    static constexpr const char* PROGRESS = "/^Making the video… [1-9]\\d*%$/.test("
                                            "document.getElementById('progress-text').textContent)";
};

TEST_F(PageCrashTest, RenderGoesOnWhenThePageProcessEndsAndTheFreshPageShowsItToItsEnd) {
    const std::string output = render_and_crash(600);
    // The fresh page shows the render at once, with its progress and Cancel, and no shots.
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'rendering'", 10), true);
    ASSERT_TRUE(wait_for(PROGRESS, 30).get<bool>());
    json shown = fresh_view();
    EXPECT_EQ(shown[0], "rendering");
    EXPECT_EQ(shown[1], "cancel");
    EXPECT_EQ(shown[3], 0);
    EXPECT_FALSE(fs::exists(output)) << "the render ended before the page came back";
    screenshot("rendering-after-page-restart");

    // The render's end reaches the page that never saw it start: it shows the saved video.
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'done'", 240), true);
    EXPECT_EQ(probe->eval("return document.getElementById('done-path').textContent"), output);
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(probe_file(output)["streams"][0]["nb_read_frames"], "600");
    // Nothing in the fresh page failed on the way.
    EXPECT_EQ(probe->eval("return localStorage.getItem('rsm.errors')"), nullptr);
    screenshot("done-after-page-restart");
}

// "Making the video… N%" with N above 0.
bool is_progress_above_nought(std::string_view text) {
    constexpr std::string_view lead = "Making the video\u2026 ";
    if (!text.starts_with(lead) || !text.ends_with("%")) {
        return false;
    }
    const std::string_view number = text.substr(lead.size(), text.size() - lead.size() - 1);
    return !number.empty() && number.front() != '0' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST_F(PageCrashTest, CancelFromTheFreshPageEndsTheRenderItNeverStarted) {
    // The render says nothing after the page has come back: the fresh page learns of it from the
    // window alone, as soon as it has loaded.
    const std::string output = render_and_crash(1200, true);
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'rendering'", 10), true);
    json shown = fresh_view();
    EXPECT_EQ(shown[1], "cancel");
    EXPECT_TRUE(is_progress_above_nought(shown[2].get<std::string>())) << shown[2];
    resume();

    click("cancel");
    // With no shots of its own the page goes back to the drop zone; the render is over.
    ASSERT_EQ(wait_for(std::string(VIEW) + " !== 'rendering' && " + VIEW, 60), "empty");
    EXPECT_EQ(probe->eval("return document.activeElement.id"), "pick-folder");
    EXPECT_FALSE(fs::exists(output));
    for (const auto& entry : fs::directory_iterator(media.path() / "Long")) {
        EXPECT_EQ(entry.path().extension(), ".png") << "left beside the frames: " << entry.path();
    }
    // A new render is accepted at once: the old one no longer holds the encoder.
    drop({media.path() / "Long"});
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'ready'", 20), true);
    click("render");
    ASSERT_TRUE(wait_for(PROGRESS, 60).get<bool>());
    click("cancel");
    ASSERT_EQ(wait_for(std::string(VIEW) + " !== 'rendering' && " + VIEW, 60), "ready");
}

TEST_F(PageWindowTest, FailedRenderShowsTheEncoderTextAndBackReturns) {
    fs::path clip = media.path() / "broken.mp4";
    encode({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24:duration=1", "-c:v", "libx264",
            "-pix_fmt", "yuv420p", clip.string()});

    start();
    drop({clip});
    ASSERT_EQ(wait_for(std::string(VIEW) + " === 'ready'", 20), true);
    // The clip is spoilt after it was scanned, so only the encoder finds out.
    std::ofstream(clip, std::ios::binary | std::ios::trunc) << std::string(4096, '\x5A');

    click("render");
    ASSERT_EQ(wait_for(std::string(VIEW) + " !== 'rendering' && " + VIEW, 60), "failed");
    std::string text = probe->eval("return document.getElementById('error-text').textContent");
    EXPECT_NE(text.find("Invalid data found when processing input"), std::string::npos) << text;
    screenshot("failed");

    click("back");
    EXPECT_EQ(probe->eval(std::string("return ") + VIEW), "ready");
    EXPECT_EQ(rows(),
              json::array({json::array({"broken.mp4", "Video · 320 × 240 · 24 fps · 1.0 s"})}));
}

} // namespace
