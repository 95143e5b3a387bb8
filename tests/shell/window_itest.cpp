// The real window under Xvfb, driven through the test build (window-probe) with a small fixture
// page served by the same page-file provider and security policy as the application's page.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "context/build_settings.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shell/support/probe_client.h"

namespace fs = std::filesystem;
using nlohmann::json;
using rs::test::ProbeProcess;
using rs::test::TempFolder;

namespace {

// Without an X display the window cannot open; a fatal failure in SetUp makes gtest skip the test
// body.
void require_display() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display (Xvfb)";
}

// Each test gets its own home folder; every probe started in that test shares it, so files written
// there by one probe or by the test are seen by the next probe.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { require_display(); }

    // A probe with the fixture page, loaded.
    std::unique_ptr<ProbeProcess> start(ProbeProcess::Pages pages = ProbeProcess::Pages::Fixture) {
        // The probe is given this test's home path, then asked whether the page has loaded.
        auto probe = std::make_unique<ProbeProcess>(pages, home.path());
        auto loaded = probe->request({{"op", "loaded"}});
        // EXPECT rather than ASSERT, so the probe is still returned and the test's later evals
        // fail one by one.
        EXPECT_TRUE(loaded.has_value()) << "the page did not load";
        return probe;
    }

    TempFolder home;
};

TEST_F(WindowTest, CommandsAnswerAndRefusalsCarryTheExactText) {
    auto probe = start();
    EXPECT_EQ(probe->eval("return await shell.invoke('probe_echo', {a: 1, text: 'été — ok'})"),
              json({{"a", 1}, {"text", "été — ok"}}));
    // A call with no arguments reaches the command as an empty object.
    EXPECT_EQ(probe->eval("return await shell.invoke('probe_echo')"), json::object());

    struct Case {
        const char* call;
        const char* reason;
    } cases[] = {
        {"shell.invoke('no_such_command', {})", "Command no_such_command not found"},
        {"shell.invoke('Cancel_render')", "Command Cancel_render not found"},
        {"shell.invoke('probe_fail', {message: 'Invalid frame rate.'})", "Invalid frame rate."},
        {"shell.invoke('probe_fail', {message: 'a: b\\nc'})", "a: b\nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // A command that resolves returns 'resolved' and fails the compare; a rejection comes back
        // as [typeof e, e], which checks that the page gets a string and not an Error object.
        auto reason = probe->eval(std::string("try { await ") + c.call +
                                  "; return 'resolved'; } catch (e) { return [typeof e, e]; }");
        // The cases show that lookup is case-sensitive ('Cancel_render') and that newlines in a
        // message are kept.
        EXPECT_EQ(reason, json({"string", c.reason}));
    }
}

TEST_F(WindowTest, EventBurstArrivesCompleteAndInOrder) {
    // 10000 events are polled every 20 ms for up to 30 s; inOrder checks that event i is the i-th
    // one heard.
    auto probe = start();
    auto result = probe->eval(R"JS(
        const got = [];
        const unlisten = await shell.listen('burst', (payload) => got.push(payload.i));
        await shell.invoke('probe_burst', {count: 10000});
        const start = Date.now();
        while (got.length < 10000 && Date.now() - start < 30000) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        unlisten();
        return {count: got.length, inOrder: got.every((value, index) => value === index)};
    )JS");
    EXPECT_EQ(result, json({{"count", 10000}, {"inOrder", true}}));

    // After unlisten the handler hears nothing more.
    auto after = probe->eval(R"JS(
        let heard = 0;
        const unlisten = await shell.listen('burst', () => heard++);
        unlisten();
        await shell.invoke('probe_burst', {count: 50});
        await new Promise((resolve) => setTimeout(resolve, 300));
        return heard;
    )JS");
    // The handler is removed before the burst, and 300 ms is left for any late events, so heard
    // must stay 0.
    EXPECT_EQ(after, 0);
}

TEST_F(WindowTest, PolicyLetsThePageScriptsRunAndNothingInline) {
    auto probe = start();
    // The fixture's own script files set these flags.
    EXPECT_EQ(probe->eval("return [window.mainRan === true, window.updatesRan === true, "
                          "window.feedbackRan === true]"),
              json({true, true, true}));
    // Flags from inline scripts and inline handlers must stay undefined, meaning the policy
    // blocked them.
    EXPECT_EQ(probe->eval("return [window.inlineRan === undefined, "
                          "window.inlineHandlerRan === undefined]"),
              json({true, true}));
    // The page's scripts are read as UTF-8.
    EXPECT_EQ(probe->eval("return document.getElementById('status').textContent"),
              "main ran — été");
}

TEST_F(WindowTest, FetchToAnotherOriginIsRefusedByThePolicy) {
    auto probe = start();
    // Port 9 on localhost is only an address outside the page's origin; the policy must refuse it
    // with connect-src before any connection.
    auto result = probe->eval(R"JS(
        const violations = [];
        document.addEventListener('securitypolicyviolation',
            (event) => violations.push(event.effectiveDirective));
        let outcome;
        try {
            await fetch('http://127.0.0.1:9/refused');
            outcome = 'fetched';
        } catch (error) {
            outcome = 'refused';
        }
        // The report of the violation may come after the fetch has failed.
        const start = Date.now();
        while (violations.length === 0 && Date.now() - start < 30000) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        return [outcome, violations];
    )JS");
    // The outcome must be 'refused' and exactly one violation, for connect-src.
    EXPECT_EQ(result, json({"refused", {"connect-src"}}));
}

TEST_F(WindowTest, ImageLoadsThroughTheLocalFileAddress) {
    TempFolder pictures;
    // The space and accented letters in the name exercise the escaping in shell.fileUrl.
    fs::path picture = pictures.path() / "shot été 1.png";
    fs::copy_file(fs::path(REELSMITH_SOURCE_DIR) / "icons" / "16x16.png", picture);
    auto probe = start();
    auto script = "const img = new Image();"
                  "const done = new Promise((resolve) => {"
                  "  img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);"
                  "  img.onerror = () => resolve('failed'); });"
                  "img.src = shell.fileUrl(" +
                  json(picture.string()).dump() + "); return await done;";
    EXPECT_EQ(probe->eval(script), json({16, 16}));
    // The whole path is percent-encoded, slashes included: '/' is %2F, ' ' is %20 and 'é' is its
    // UTF-8 bytes %C3%A9.
    EXPECT_EQ(probe->eval("return shell.fileUrl('/tmp/a b/é.png')"),
              "asset://localhost/%2Ftmp%2Fa%20b%2F%C3%A9.png");
    // A missing file is an image that fails, not a crash.
    EXPECT_EQ(probe->eval("const img = new Image(); const done = new Promise((resolve) => {"
                          "img.onload = () => resolve('loaded'); img.onerror = () => "
                          "resolve('failed'); }); img.src = shell.fileUrl('/no/such/file.png');"
                          "return await done;"),
              "failed");
}

TEST_F(WindowTest, OpenerOpensOnlyTheWebsiteAndMailLinks) {
    const std::string site(rs::context::WEBSITE);
    auto probe = start();
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {site, true},
        {site + "/", true},
        {site + "/help/", true},
        {"mailto:feedback@example.org?subject=Hi%20there", true},
        {"https://example.com/", false},
        {site + ".evil.example/", false},
        {site + "@evil.example/", false},
        {"http://" + site.substr(site.find("://") + 3) + "/", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"MAILTO:someone@example.org", false},
        {"", false},
    };
    // Allowed addresses in the order they were tried; the probe's record of opened addresses must
    // equal this list, which shows that refused ones never reached the opener.
    std::vector<std::string> expected_opened;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = probe->eval("try { return ['opened', await shell.opener.openUrl(" +
                                  json(c.url).dump() + ")]; } catch (e) { return [typeof e, e]; }");
        if (c.allowed) {
            EXPECT_EQ(result, json({"opened", nullptr}));
            expected_opened.push_back(c.url);
        } else {
            EXPECT_EQ(result, json({"string", "Not allowed to open the address " + c.url}));
        }
    }
    auto opened = probe->request({{"op", "opened"}});
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ((*opened)["value"], json(expected_opened));
}

TEST_F(WindowTest, OnlyTheGrantedOperationsExist) {
    auto probe = start();
    // The shell object and its groups must expose exactly these keys, sorted so that their order
    // does not matter.
    EXPECT_EQ(probe->eval("return [Object.keys(shell).sort(), Object.keys(shell.dialog).sort(), "
                          "Object.keys(shell.opener).sort(), Object.keys(shell.app).sort()]"),
              json({{"app", "dialog", "fileUrl", "invoke", "listen", "onFileDrop", "opener"},
                    {"open", "save"},
                    {"openUrl", "revealItemInDir"},
                    {"config", "getVersion"}}));
    EXPECT_EQ(probe->eval("return await shell.app.getVersion()"), "0.6.0");
    EXPECT_EQ(probe->eval("return shell.app.config"),
              json({{"website", std::string(rs::context::WEBSITE)},
                    {"feedback", std::string(rs::context::FEEDBACK)}}));
    // Calling the channel directly does not reach operations outside the permission set.
    struct Case {
        const char* operation;
        const char* reason;
    } cases[] = {
        {"window.close", "Operation window.close not allowed"},
        {"window.setTitle", "Operation window.setTitle not allowed"},
        {"opener.openPath", "Operation opener.openPath not allowed"},
        {"dialog.message", "Operation dialog.message not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Posts ['op', name, '{}'] straight to the page's message handler, past the shell wrapper;
        // here the rejection is read as e.message.
        auto result = probe->eval(
            std::string("try { await window.webkit.messageHandlers.reelsmithShell.postMessage("
                        "['op', '") +
            c.operation + "', '{}']); return 'done'; } catch (e) { return e.message; }");
        EXPECT_EQ(result, c.reason);
    }
    // The page still answers after the refusals.
    EXPECT_EQ(probe->eval("return document.title"), "Window fixture");
}

// What the page gets back from revealItemInDir: "shown" or its rejection as [type, text].
std::string reveal_call(const fs::path& path) {
    return "try { await shell.opener.revealItemInDir(" + json(path.string()).dump() +
           "); return 'shown'; } catch (e) { return [typeof e, e]; }";
}

// The private session bus of the tests has no file manager service, and with the system's
// application entries hidden no program opens folders: revealing fails with plain sentences,
// and the window lives on.
TEST_F(WindowTest, RevealFailureIsAnErrorForThePage) {
    // XDG_DATA_DIRS points at a copy of the data folders without application entries, and it is
    // set only around start() so that the probe started there sees it.
    TempFolder media;
    fs::path video = media.path() / "video été.mp4";
    std::ofstream(video) << "video";
    TempFolder mirror;
    g_setenv("XDG_DATA_DIRS", rs::test::data_dirs_without_applications(mirror.path()).c_str(),
             TRUE);
    auto probe = start();
    // Unset right after start so it does not reach later tests in this process.
    g_unsetenv("XDG_DATA_DIRS");
    // A missing path fails with the system error text.
    EXPECT_EQ(probe->eval(reveal_call("/no/such/file.mp4")),
              json({"string", "No such file or directory (os error 2)"}));
    // An existing file fails naming its folder; the parent of the video is media.path().
    EXPECT_EQ(probe->eval(reveal_call(video)),
              json({"string", "Couldn't open the folder " + media.path().string() + "."}));
    // The window still answers commands after both failures.
    EXPECT_EQ(probe->eval("return await shell.app.getVersion()"), "0.6.0");
}

// Without a file manager service on the bus, the item's folder is opened with the desktop's
// program for folders: here a small script that writes down what it was given (GIO hands a
// local folder to it as a path).
TEST_F(WindowTest, RevealOpensTheFolderWhenThereIsNoFileManagerService) {
    TempFolder tools;
    fs::path opened = tools.path() / "opened.txt";
    fs::path handler = tools.path() / "open-folder";
    // The handler script appends its first argument as one line to opened.txt.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    // owner_all replaces the permissions, making the script executable by its owner.
    fs::permissions(handler, fs::perms::owner_all);
    // A desktop entry for folders under the probe's home; %u hands it the folder, and
    // mimeapps.list makes it the default for inode/directory.
    fs::create_directories(home.path() / "data" / "applications");
    std::ofstream(home.path() / "data" / "applications" / "rs-test-folders.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test folders\nExec=" << handler.string()
        << " %u\nMimeType=inode/directory;\n";
    fs::create_directories(home.path() / "config");
    std::ofstream(home.path() / "config" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=rs-test-folders.desktop\n";

    TempFolder media;
    fs::path folder = media.path() / "Videos été";
    fs::create_directories(folder / "Shots");
    std::ofstream(folder / "video.mp4") << "video";
    // Started after the entries are written, so the probe can find them.
    auto probe = start();
    struct Case {
        fs::path item;
        fs::path shown;
    } cases[] = {
        {folder / "video.mp4", folder},
        // A folder is shown in the folder that holds it.
        {folder / "Shots", folder},
    };
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.string());
        EXPECT_EQ(probe->eval(reveal_call(c.item)), "shown");
        // The script appends one line per reveal, so the expected text builds up: after the first
        // case it is "<folder>\n", after the second it is that line twice.
        expected += c.shown.string() + "\n";
        // The program runs on its own; wait for its line.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string written;
        // Polls every 50 ms, for up to 20 s, until the file holds at least as much as expected.
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(opened);
            written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (written.size() >= expected.size()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(written, expected);
    }
}

TEST_F(WindowTest, PageIsLoadedAfreshWhenItsProcessEnds) {
    auto probe = start();
    // crash_page gives the id of the web process that ended, so a positive value means a crash
    // happened.
    const int ended = rs::test::crash_page(*probe);
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(rs::test::wait_for_fresh_page(*probe, std::chrono::seconds(60)))
        << "the page did not come back";
    // A fresh start: the page's scripts ran again, and commands and events work.
    EXPECT_EQ(probe->eval("return [window.mainRan === true, "
                          "document.getElementById('status').textContent]"),
              json({true, "main ran — été"}));
    EXPECT_EQ(probe->eval("return await shell.invoke('probe_echo', {a: 1})"), json({{"a", 1}}));
    EXPECT_EQ(probe->eval(R"JS(
        const got = [];
        const unlisten = await shell.listen('burst', (payload) => got.push(payload.i));
        await shell.invoke('probe_burst', {count: 100});
        const start = Date.now();
        while (got.length < 100 && Date.now() - start < 30000) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        unlisten();
        return got.length;
    )JS"),
              100);
    // Exactly one web process must be left, and it must be a new one.
    std::vector<int> web = rs::test::web_processes(*probe);
    ASSERT_EQ(web.size(), 1u);
    EXPECT_NE(web[0], ended);
    // A single crash must not raise the give-up notice.
    EXPECT_EQ((*probe->request({{"op", "notice"}}))["value"], nullptr);
}

TEST_F(WindowTest, PageThatKeepsEndingIsGivenUpWithAMessage) {
    auto probe = start();
    // Three fresh starts within a minute, and the fourth end is final.
    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(reload);
        // Each of the first three crashes must be followed by a fresh page.
        ASSERT_GT(rs::test::crash_page(*probe), 0);
        ASSERT_TRUE(rs::test::wait_for_fresh_page(*probe, std::chrono::seconds(60)));
    }
    ASSERT_GT(rs::test::crash_page(*probe), 0);
    json notice;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The notice is polled every 50 ms for up to 30 s, since it can arrive after the crash.
    while (notice.is_null() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        notice = (*probe->request({{"op", "notice"}}))["value"];
    }
    EXPECT_EQ(notice, "The window stopped working several times in a row. Close Reelsmith and "
                      "open it again.");
    // No page is started again, and the window still closes as usual.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // After a second's wait no web process may exist, so the page was not started again.
    EXPECT_TRUE(rs::test::web_processes(*probe).empty());
    probe->request({{"op", "close"}});
    // The window still closes on request with exit status 0.
    EXPECT_EQ(probe->wait_exit(), 0);
}

TEST_F(WindowTest, WindowOpensAtItsSize) {
    auto probe = start();
    auto geometry = probe->request({{"op", "geometry"}});
    ASSERT_TRUE(geometry.has_value());
    // The window must open at 560 by 880.
    EXPECT_EQ((*geometry)["value"]["width"], 560);
    EXPECT_EQ((*geometry)["value"]["height"], 880);
}

TEST_F(WindowTest, LocalStorageSurvivesARestart) {
    {
        // The inner scope ends the first probe before the second starts, and the clean close with
        // exit 0 lets storage be written out.
        auto probe = start();
        EXPECT_EQ(probe->eval("localStorage.setItem('rsm.advanced', '1');"
                              "return localStorage.getItem('rsm.advanced')"),
                  "1");
        probe->request({{"op", "close"}});
        EXPECT_EQ(probe->wait_exit(), 0);
    }
    // Page storage is kept under the shared home folder, so the second probe reads it back.
    EXPECT_TRUE(fs::exists(home.path() / "data" / "app.reelsmith"));
    auto probe = start();
    EXPECT_EQ(probe->eval("return localStorage.getItem('rsm.advanced')"), "1");
}

TEST_F(WindowTest, CloseDuringAChildProcessEndsItAndTheApplication) {
    auto probe = start();
    // A thumbnail folder named after the probe's process id is made by hand, to check that close
    // removes it.
    fs::path thumbs =
        rs::platform::temp_dir() / ("rlsmith-" + std::to_string(probe->pid()) + "-thumbs");
    fs::create_directories(thumbs);
    std::ofstream(thumbs / "1.jpg") << "thumbnail";
    // probe_child answers with the integer process id of a child it started.
    auto child = probe->eval("return await shell.invoke('probe_child', {})");
    ASSERT_TRUE(child.is_number_integer()) << child;
    int child_pid = child.get<int>();
    ASSERT_TRUE(rs::test::process_alive(child_pid));

    probe->request({{"op", "close"}});
    EXPECT_EQ(probe->wait_exit(), 0);
    // Polls every 20 ms, for up to 10 s, for the child to end after the window has closed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rs::test::process_alive(child_pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool alive = rs::test::process_alive(child_pid);
    if (alive) {
        // A child that outlived the wait is killed so that it does not linger, and the test then
        // fails on the line below.
        kill(child_pid, SIGKILL);
    }
    EXPECT_FALSE(alive) << "the child process outlived the close request";
    EXPECT_FALSE(fs::exists(thumbs));
    std::error_code ignored;
    // Cleans up whatever is left without throwing, whatever the checks found.
    fs::remove_all(thumbs, ignored);
}

// A named pipe dropped as a clip is never opened: the window thread, which waits for the
// probe, would otherwise wait for ever and the window would freeze.
TEST_F(WindowTest, APipePosingAsAClipDoesNotFreezeTheWindow) {
    TempFolder drop;
    // A named pipe: opening it for reading would wait until something writes to it.
    ASSERT_EQ(::mkfifo((drop / "clip.mp4").c_str(), 0600), 0);
    auto probe = start();
    const json paths = json::array({(drop / "clip.mp4").string()});
    // The 20 s limit lets a frozen window show up as a failed eval; the scan must refuse the file
    // by name.
    EXPECT_EQ(probe->eval("try { await shell.invoke('scan_sequence', {paths: " + paths.dump() +
                              "}); return 'a shot'; } catch (e) { return e; }",
                          std::chrono::seconds(20)),
              "clip.mp4: not a picture or video the app can use.");
    // A plain eval that answers shows the window thread is still free.
    EXPECT_EQ(probe->eval("return 6 * 7", std::chrono::seconds(20)), 42);
}

TEST_F(WindowTest, CloseDuringARenderLeavesNoPartialFileOrRenderFolder) {
    // Two frames a long way apart: the encoder holds the first one for many seconds of video,
    // so the render is still writing when the window closes.
    TempFolder media;
    const fs::path frames = media.path() / "frames";
    fs::create_directories(frames);
    // Two 640x360 test frames, f_000001.png and f_000002.png, made with the build's ffmpeg.
    auto made = rs::platform::run_captured(fs::path(REELSMITH_BUILD_DIR) / "ffmpeg",
                                           {"-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                            "-i", "testsrc2=size=640x360:rate=25", "-frames:v", "2",
                                            (frames / "f_%06d.png").string()});
    // On failure, prints the tool's error output, or the reason it could not be run.
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error());
    // Renaming the second frame to 100000 leaves a gap between the two frames.
    fs::rename(frames / "f_000002.png", frames / "f_100000.png");
    const fs::path output = media.path() / "long.mp4";
    const fs::path partial = output.string() + ".partial";
    // The cell as the page would send it: start 1 to end 100000 is 100000 slots, 2 present, so
    // missing is 100000 - 2 = 99998.
    const json cell = {{"dir", frames.string()},
                       {"prefix", "f_"},
                       {"pad", 6},
                       {"ext", "png"},
                       {"start", 1},
                       {"end", 100000},
                       {"count", 2},
                       {"missing", 99998},
                       {"width", 640},
                       {"height", 360},
                       {"firstFrame", ""},
                       {"defaultOutput", ""},
                       {"otherSequences", 0},
                       {"sizeMismatch", false},
                       {"mode", "sequence"},
                       {"files", json::array()},
                       {"hold", 3.0},
                       {"fpsNum", 0},
                       {"fpsDen", 0},
                       {"duration", 0.0},
                       {"hasAudio", false}};
    const json opts = {{"cells", {cell}},
                       {"fpsNum", 25},
                       {"fpsDen", 1},
                       {"crf", 23},
                       {"outWidth", 1280},
                       {"outHeight", 720},
                       {"output", output.string()},
                       {"audio", nullptr},
                       {"retime", true},
                       {"spherical", false}};

    auto probe = start();
    const fs::path render_folder =
        rs::platform::temp_dir() / ("rlsmith-" + std::to_string(probe->pid()) + "-render");
    // start_render resolves with null at once while the render goes on.
    EXPECT_EQ(probe->eval("return await shell.invoke('start_render', {opts: " + opts.dump() + "})"),
              nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ignored;
    // Waits up to 60 s for the .partial file to exist and hold data, so the close lands in the
    // middle of the render.
    while (!(fs::exists(partial) && fs::file_size(partial, ignored) > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(partial)) << "the render never started writing";
    ASSERT_TRUE(fs::exists(render_folder));

    // After a clean exit, neither the partial file, nor a finished output, nor the render folder
    // may remain.
    probe->request({{"op", "close"}});
    EXPECT_EQ(probe->wait_exit(), 0);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(render_folder));
    // Removes any leftover render folder, checks or not.
    fs::remove_all(render_folder, ignored);
}

TEST_F(WindowTest, ScreenshotOfTheApplicationPage) {
    auto probe = start(ProbeProcess::Pages::App);
    // Two animation frames in a row let the page paint before the screenshot is taken.
    probe->eval("await new Promise((resolve) => requestAnimationFrame(() => "
                "requestAnimationFrame(resolve)));");
    fs::path shot = fs::path(REELSMITH_BUILD_DIR) / "window-screenshot.png";
    // Removed first so the checks below only see a file made by this run.
    fs::remove(shot);
    auto saved = probe->request({{"op", "screenshot"}, {"path", shot.string()}});
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE((*saved)["ok"].get<bool>()) << *saved;
    ASSERT_TRUE(fs::exists(shot));
    // More than 1000 bytes rules out an empty or near-empty image.
    EXPECT_GT(fs::file_size(shot), 1000u);
    EXPECT_EQ(probe->eval("return document.title"), "Reelsmith");
}

} // namespace
