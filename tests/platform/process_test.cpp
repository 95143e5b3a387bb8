/*
 * Checks the child process layer. run_captured starts a program, reads both of its outputs to the
 * end, can end it at a time limit, and returns the status with what was read. ChildProcess::spawn
 * starts a program with each output piped or discarded, an optional shared file and a core choice,
 * and hands out PipeReaders. The tests run /bin/sh scripts that inspect /proc for their own
 * descriptors, session, signals and cores. They also check exit codes, signals, terminate, wait,
 * and what moving or destroying a ChildProcess does to its process.
 */
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

using rs::platform::ChildProcess;
using rs::platform::Output;
using rs::platform::run_captured;

const std::filesystem::path SHELL = "/bin/sh";

// Runs a shell script with both outputs captured; the test fails when the run cannot start.
rs::platform::CapturedRun sh(const std::string& script, std::vector<std::string> extra = {}) {
    // 'sh' fills $0, so the extra arguments become $1 onwards and reach the script as "$@".
    std::vector<std::string> args{"-c", script, "sh"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = run_captured(SHELL, args);
    EXPECT_TRUE(run.has_value()) << (run ? "" : run.error());
    // On failure an empty run is returned, so the caller's checks fail instead of reading an empty
    // result.
    return run ? *run : rs::platform::CapturedRun{};
}

TEST(OsErrorText, CarriesTheSystemTextAndTheNumber) {
    // The text is the system's message followed by the number in parentheses.
    EXPECT_EQ(rs::platform::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(rs::platform::os_error_text(13), "Permission denied (os error 13)");
}

TEST(RunCaptured, DrainsBothLargeOutputsWithoutStalling) {
    // The child fills its error pipe completely before it writes anything to its output: a
    // reader that waited for the output first would never return.
    auto run = sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr "
                  "'\\0' o; head -c 1000 /dev/zero | tr '\\0' E >&2");
    EXPECT_TRUE(run.status.success());
    ASSERT_EQ(run.out.size(), 2000000u);
    // The error stream holds the 3000000 'e' and then the 1000 'E', in the order written, for
    // 3001000 bytes.
    ASSERT_EQ(run.err.size(), 3001000u);
    EXPECT_EQ(run.out, std::string(2000000, 'o'));
    EXPECT_EQ(run.err, std::string(3000000, 'e') + std::string(1000, 'E'));
}

TEST(RunCaptured, ReportsTheExitCodeOrTheSignal) {
    struct Case {
        const char* script;
        bool exited;
        int code;
        int signal;
    };
    // A signalled run has code -1 and is unsuccessful; only an exit with code 0 is a success.
    const Case cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 3", true, 3, 0},
        {"exit 255", true, 255, 0},
        {"kill -TERM $$", false, -1, SIGTERM},
        {"kill -KILL $$", false, -1, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto run = sh(c.script);
        EXPECT_EQ(run.status.exited, c.exited);
        EXPECT_EQ(run.status.code, c.code);
        EXPECT_EQ(run.status.signal, c.signal);
        EXPECT_EQ(run.status.success(), c.exited && c.code == 0);
    }
}

TEST(RunCaptured, PassesEveryArgumentAsOneElementUntouched) {
    // Spaces, an empty string, '$HOME', '*', quotes and a leading dash must each arrive as one
    // argument with no expansion.
    auto run = sh("printf '[%s]' \"$@\"", {"a b", "", "$HOME", "*", "it's \"quoted\"", "-i"});
    EXPECT_EQ(run.out, "[a b][][$HOME][*][it's \"quoted\"][-i]");
}

TEST(Spawn, FailsWithTheSystemTextWhenTheProgramCannotStart) {
    auto missing =
        ChildProcess::spawn("/nonexistent/folder/ffmpeg", {}, Output::Pipe, Output::Pipe);
    ASSERT_FALSE(missing.has_value());
    // The start failure comes back from spawn itself as error 2.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    auto dir =
        std::filesystem::temp_directory_path() / ("rs-process-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto plain = dir / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    auto refused = run_captured(plain, {});
    // The folder is removed before the assertions, so it does not stay behind if they fail.
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
}

TEST(Spawn, StandardInputIsTheNullDevice) {
    // cat ends at once on the null device, so 'end' follows the link target directly.
    auto run = sh("readlink /proc/$$/fd/0; cat; echo end");
    EXPECT_EQ(run.out, "/dev/null\nend\n");
}

TEST(Spawn, DiscardedOutputGoesToTheNullDevice) {
    auto child = ChildProcess::spawn(
        SHELL, {"-c", "t=$(readlink /proc/$$/fd/1); echo \"$t\" >&2; echo lost"}, Output::Discard,
        Output::Pipe);
    ASSERT_TRUE(child.has_value()) << child.error();
    // A discarded output has no pipe, so the reader taken for it is not open.
    EXPECT_FALSE(child->take_stdout().is_open());
    auto err = child->take_stderr().read_all();
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(*err, "/dev/null\n");
    EXPECT_TRUE(child->wait().success());
}

TEST(Spawn, InheritsNoDescriptorsBeyondTheStandardThree) {
    // Descriptors this process opened without close-on-exec must still stay behind.
    int leaky = ::open("/dev/null", O_RDONLY);
    int leaky_pipe[2];
    ASSERT_EQ(::pipe(leaky_pipe), 0);
    ASSERT_GE(leaky, 0);

    // The listing is of /proc/$$, the shell's own descriptors, so the descriptor ls opens for
    // reading the folder does not appear.
    auto run = sh("ls /proc/$$/fd");
    ::close(leaky);
    ::close(leaky_pipe[0]);
    ::close(leaky_pipe[1]);
    EXPECT_EQ(run.out, "0\n1\n2\n");
}

TEST(Spawn, HandsTheSharedFileAsDescriptorThreeAndNothingElse) {
    auto dir =
        std::filesystem::temp_directory_path() / ("rs-shared-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The file is renamed before the child writes: the child still reaches it by its descriptor.
    int file = ::open((dir / "made").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::filesystem::rename(dir / "made", dir / "moved");
    // This descriptor is open without close-on-exec during the spawn and must not appear among the
    // child's descriptors.
    int leaky = ::open("/dev/null", O_RDONLY);
    const std::string script =
        std::string("ls /proc/$$/fd; echo written > ") + rs::platform::SHARED_FILE_PATH;
    auto child = ChildProcess::spawn(SHELL, {"-c", script}, Output::Pipe, Output::Discard, file);
    ::close(leaky);
    ASSERT_TRUE(child.has_value()) << child.error();
    auto out = child->take_stdout().read_all();
    EXPECT_TRUE(child->wait().success());
    ::close(file);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, "0\n1\n2\n3\n");
    std::ifstream moved(dir / "moved");
    std::string text((std::istreambuf_iterator<char>(moved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "written\n");
    // The old name is gone, so the text reached the renamed file only through the descriptor.
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    std::filesystem::remove_all(dir);
}

TEST(RunCaptured, ARunPastItsLimitIsEnded) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"silent", "exec sleep 60"},
        {"output, then silence", "echo partial; echo said >&2; exec sleep 60"},
        // Both outputs closed, yet the process does not end.
        {"outputs closed", "exec >/dev/null 2>&1; exec sleep 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is 300 ms and each script would run for 60 seconds, so only the limit can end
        // it, with SIGKILL.
        auto run = run_captured(SHELL, {"-c", c.script}, std::chrono::milliseconds(300));
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_TRUE(run->timed_out);
        EXPECT_EQ(run->status.signal, SIGKILL);
        EXPECT_FALSE(run->status.success());
    }
    auto partial =
        run_captured(SHELL, {"-c", "echo partial; exec sleep 60"}, std::chrono::milliseconds(300));
    ASSERT_TRUE(partial.has_value());
    // What came before the limit is kept.
    EXPECT_EQ(partial->out, "partial\n");

    auto quick = run_captured(SHELL, {"-c", "echo done"}, std::chrono::seconds(30));
    ASSERT_TRUE(quick.has_value());
    EXPECT_FALSE(quick->timed_out);
    EXPECT_TRUE(quick->status.success());
    EXPECT_EQ(quick->out, "done\n");
}

TEST(Wait, WaitForGivesNothingWhileTheProcessRunsAndItsStatusOnceItEnds) {
    auto sleeper =
        ChildProcess::spawn(SHELL, {"-c", "exec sleep 60"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(sleeper.has_value()) << sleeper.error();
    // After 100 ms without an end, wait_for gives no status rather than blocking.
    EXPECT_FALSE(sleeper->wait_for(std::chrono::milliseconds(100)).has_value());
    EXPECT_TRUE(sleeper->terminate().has_value());
    auto ended = sleeper->wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->signal, SIGKILL);

    auto quick = ChildProcess::spawn(SHELL, {"-c", "exit 5"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(quick.has_value());
    auto status = quick->wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 5);
    // wait after wait_for returns the status that wait_for already gave.
    EXPECT_EQ(quick->wait().code, 5);
}

TEST(Spawn, RunsInASessionOfItsOwnWithoutATerminal) {
    // Fields 6 and 7 of /proc/PID/stat are the session id and the controlling terminal.
    auto run = sh("set -- $(cat /proc/$$/stat); echo \"$$ $6 $7\"");
    // The first word printed is the shell's pid; a session leader's session id equals its pid, and
    // 0 means no controlling terminal.
    std::string pid = run.out.substr(0, run.out.find(' '));
    EXPECT_EQ(run.out, pid + " " + pid + " 0\n");
}

TEST(Spawn, StartsWithDefaultSignalHandlingEvenWhenTheParentIgnoresSigpipe) {
    // The parent ignores SIGPIPE only around the run and restores the old handler right after,
    // before any assertion.
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    auto run = sh("grep SigIgn /proc/$$/status");
    std::signal(SIGPIPE, previous);
    ASSERT_EQ(run.out.rfind("SigIgn:\t", 0), 0u) << run.out;
    // SigIgn is a hexadecimal mask following its 8-character prefix with the tab; bit SIGPIPE - 1
    // set would mean the child still ignores it.
    unsigned long long ignored = std::stoull(run.out.substr(8), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << run.out;
}

TEST(Spawn, AChildKeptToOneCoreSeesOneAndTheCallerKeepsItsOwn) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // What the child may run on, as the kernel lists it ("0-7", "3").
    auto allowed = [](rs::platform::Cores cores) {
        auto child =
            ChildProcess::spawn(SHELL, {"-c", "grep Cpus_allowed_list /proc/$$/status"},
                                Output::Pipe, Output::Discard, rs::platform::NO_SHARED_FILE, cores);
        EXPECT_TRUE(child.has_value());
        if (!child) {
            return std::string();
        }
        auto out = child->take_stdout().read_all();
        child->wait();
        return out ? *out : std::string();
    };
    const std::string one = allowed(rs::platform::Cores::One);
    const std::string all = allowed(rs::platform::Cores::All);
    ASSERT_EQ(one.rfind("Cpus_allowed_list:\t", 0), 0u) << one;
    // One core: a single number, no range or list.
    EXPECT_EQ(one.find_first_not_of("0123456789\n", 19), std::string::npos) << one;
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    // Choosing cores for the child leaves the caller's own affinity unchanged.
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    if (CPU_COUNT(&before) > 1) {
        EXPECT_NE(all, one);
    }
}

TEST(Terminate, KillsASleepingProcess) {
    auto child =
        ChildProcess::spawn(SHELL, {"-c", "exec sleep 60"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_TRUE(child->terminate().has_value());
    auto status = child->wait();
    // Killed rather than exited: the status carries SIGKILL and is not a success.
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_FALSE(status.success());
}

TEST(Terminate, AnEndedProcessCountsAsTerminated) {
    auto child = ChildProcess::spawn(SHELL, {"-c", "exit 4"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(child.has_value()) << child.error();

    // Ended but not reaped yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The child has ended but is not yet reaped; terminate still succeeds and does not change its
    // exit code 4.
    EXPECT_TRUE(child->terminate().has_value());
    EXPECT_EQ(child->wait().code, 4);

    // Reaped: nothing is signalled and the status stays the one of the real end.
    EXPECT_TRUE(child->terminate().has_value());
    EXPECT_TRUE(child->terminate().has_value());
    auto status = child->wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 4);
}

TEST(Terminate, EndsAProcessWhileAnotherThreadReadsItsOutput) {
    // The render reads the encoder's output on its own thread while the window thread
    // terminates the process held under the slot's lock.
    std::mutex slot_mutex;
    auto spawned = ChildProcess::spawn(SHELL, {"-c", "echo started; exec sleep 60"}, Output::Pipe,
                                       Output::Pipe);
    ASSERT_TRUE(spawned.has_value()) << spawned.error();
    // The process sits in an optional guarded by the mutex, as a shared slot would; the pipe ends
    // are taken out first so the readers need no lock.
    std::optional<ChildProcess> slot(std::move(spawned.value()));
    auto out = slot->take_stdout();
    auto err = slot->take_stderr();

    std::string read_out;
    std::string read_err;
    std::thread err_reader([&] { read_err = err.read_all().value(); });
    std::thread out_reader([&] { read_out = out.read_all().value(); });

    // 200 ms lets 'started' arrive before the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(slot_mutex);
        EXPECT_TRUE(slot->terminate().has_value());
    }
    // The readers end only when the killed process's pipe ends close, so the joins show that
    // terminate reached it while reads were blocked.
    out_reader.join();
    err_reader.join();

    rs::platform::ExitStatus status;
    {
        std::lock_guard lock(slot_mutex);
        // The status is taken and the process released under the lock, after the readers are done.
        status = slot->wait();
        slot.reset();
    }
    EXPECT_EQ(read_out, "started\n");
    EXPECT_EQ(read_err, "");
    EXPECT_EQ(status.signal, SIGKILL);
}

TEST(Wait, ReturnsTheSameStatusEveryTime) {
    auto child = ChildProcess::spawn(SHELL, {"-c", "exit 7"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(child->wait().code, 7);
    EXPECT_EQ(child->wait().code, 7);
}

TEST(ChildProcessLifetime, ReleasingAProcessReapsIt) {
    int pid = -1;
    {
        auto child = ChildProcess::spawn(SHELL, {"-c", "exit 0"}, Output::Pipe, Output::Pipe);
        ASSERT_TRUE(child.has_value()) << child.error();
        pid = child->pid();
        ChildProcess moved = std::move(child.value());
        // The moved-to object carries the same pid; the end of the block destroys both objects.
        EXPECT_EQ(moved.pid(), pid);
    }
    // No zombie is left: the process id is no longer a child of ours.
    int raw = 0;
    // ECHILD means the pid is no longer a child of this process: it was reaped, not left as a
    // zombie.
    EXPECT_EQ(::waitpid(pid, &raw, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcessLifetime, MoveAssignmentReapsTheProcessItReplaces) {
    auto first = ChildProcess::spawn(SHELL, {"-c", "exit 0"}, Output::Discard, Output::Discard);
    auto second = ChildProcess::spawn(SHELL, {"-c", "exit 5"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(first.has_value() && second.has_value());
    int first_pid = first->pid();
    *first = std::move(second.value());
    int raw = 0;
    EXPECT_EQ(::waitpid(first_pid, &raw, WNOHANG), -1);
    EXPECT_EQ(first->wait().code, 5);
}

TEST(PipeReader, ReadsPieceByPieceToTheEnd) {
    auto child =
        ChildProcess::spawn(SHELL, {"-c", "printf 'one\\ntwo'"}, Output::Pipe, Output::Discard);
    ASSERT_TRUE(child.has_value()) << child.error();
    auto out = child->take_stdout();
    // The first take moved the end out, so the second take gets a closed reader.
    EXPECT_FALSE(child->take_stdout().is_open()) << "a pipe end can be taken once";
    std::string text;
    char buffer[3];
    long got;
    // A 3-byte buffer splits 'one', a newline and 'two' (7 bytes) into reads of 3, 3 and 1, then 0
    // at the end.
    while ((got = out.read_some(buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(text, "one\ntwo");
    out.close();
    EXPECT_FALSE(out.is_open());
    // A closed reader returns a negative count rather than 0, so it is not mistaken for the end of
    // output.
    EXPECT_LT(out.read_some(buffer, sizeof buffer), 0);
    EXPECT_TRUE(child->wait().success());
}

} // namespace
