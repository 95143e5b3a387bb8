#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

extern char** environ;

namespace rs::platform {

namespace {

void close_quietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

ExitStatus status_from_wait(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

// Owns the descriptors made for one spawn until they are handed over, so every early return
// leaves nothing open.
struct SpawnPipes {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    ~SpawnPipes() {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) {
            close_quietly(*fd);
        }
    }
};

// RAII wrappers for the posix_spawn attribute objects.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

int setup_output(posix_spawn_file_actions_t* actions, Output output, std::array<int, 2>& pipe_fds,
                 int target) {
    if (output == Output::Discard) {
        return posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0);
    }
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
        return errno;
    }
    // dup2 clears close-on-exec on the copy, so only the target descriptor survives the exec.
    return posix_spawn_file_actions_adddup2(actions, pipe_fds[1], target);
}

// A child inherits the affinity of the thread that starts it. While one exists, the calling thread
// keeps to the core it is on; the affinity it had comes back when this ends.
class OneCoreWhileSpawning {
public:
    OneCoreWhileSpawning() {
        const int core = ::sched_getcpu();
        if (core < 0 || ::sched_getaffinity(0, sizeof m_saved, &m_saved) != 0) {
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        m_active = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCoreWhileSpawning() {
        if (m_active) {
            ::sched_setaffinity(0, sizeof m_saved, &m_saved);
        }
    }
    OneCoreWhileSpawning(const OneCoreWhileSpawning&) = delete;
    OneCoreWhileSpawning& operator=(const OneCoreWhileSpawning&) = delete;

private:
    cpu_set_t m_saved{};
    bool m_active = false;
};

} // namespace

std::string os_error_text(int error_number) {
    char buffer[256];
    // The GNU variant returns the text, which need not be in the buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

PipeReader::PipeReader(PipeReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {
}

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

PipeReader::~PipeReader() {
    close();
}

void PipeReader::close() {
    close_quietly(m_fd);
}

long PipeReader::read_some(char* buffer, std::size_t size) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

Result<std::string> PipeReader::read_all() {
    std::string text;
    char buffer[8192];
    for (;;) {
        long got = read_some(buffer, sizeof buffer);
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            return fail(os_error_text(errno));
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_pidfd(std::exchange(other.m_pidfd, -1))
    , m_stdout(std::move(other.m_stdout))
    , m_stderr(std::move(other.m_stderr))
    , m_status(std::exchange(other.m_status, std::nullopt)) {
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
        m_stdout = std::move(other.m_stdout);
        m_stderr = std::move(other.m_stderr);
        m_status = std::exchange(other.m_status, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() {
    // Closing our pipe ends first lets a child that still writes see a broken pipe rather than
    // block forever while we wait for it.
    m_stdout.close();
    m_stderr.close();
    if (m_pid > 0 && !m_status) {
        wait();
    }
    close_quietly(m_pidfd);
    m_pid = -1;
}

Result<ChildProcess> ChildProcess::spawn(const std::filesystem::path& program,
                                         const std::vector<std::string>& args, Output out,
                                         Output err, int shared_file, Cores cores) {
    SpawnPipes pipes;
    SpawnActions actions;
    SpawnAttributes attributes;

    // The shared file goes through a copy above the standard numbers, so that its move to
    // descriptor 3 is a real dup2 (which clears close-on-exec) whatever number it has here.
    int shared_copy = -1;
    if (shared_file != NO_SHARED_FILE) {
        shared_copy = ::fcntl(shared_file, F_DUPFD_CLOEXEC, 10);
        if (shared_copy < 0) {
            return fail(os_error_text(errno));
        }
    }
    struct CopyCloser {
        int& fd;
        ~CopyCloser() { close_quietly(fd); }
    } copy_closer{shared_copy};

    int rc =
        posix_spawn_file_actions_addopen(&actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        rc = setup_output(&actions.actions, out, pipes.out, STDOUT_FILENO);
    }
    if (rc == 0) {
        rc = setup_output(&actions.actions, err, pipes.err, STDERR_FILENO);
    }
    int first_closed = 3;
    if (rc == 0 && shared_copy >= 0) {
        rc = posix_spawn_file_actions_adddup2(&actions.actions, shared_copy, 3);
        first_closed = 4;
    }
    // Descriptors opened elsewhere without close-on-exec (by libraries, or by another thread
    // between its open and fcntl) must not leak into the child either.
    if (rc == 0) {
        rc = posix_spawn_file_actions_addclosefrom_np(&actions.actions, first_closed);
    }
    if (rc != 0) {
        return fail(os_error_text(rc));
    }

    // A session of its own detaches the child from any terminal; signal handling starts from
    // the defaults whatever this process has set up (an ignored SIGPIPE would otherwise be
    // inherited).
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes.attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program_text = program.native();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(program_text.data());
    std::vector<std::string> arg_copies(args);
    for (std::string& arg : arg_copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    {
        std::optional<OneCoreWhileSpawning> one_core;
        if (cores == Cores::One) {
            one_core.emplace();
        }
        rc = ::posix_spawn(&pid, program_text.c_str(), &actions.actions, &attributes.attributes,
                           argv.data(), environ);
    }
    if (rc != 0) {
        return fail(os_error_text(rc));
    }

    ChildProcess child;
    child.m_pid = pid;
    // A process descriptor lets terminate() signal this very process even while another thread
    // reaps it: once reaped, the signal fails instead of reaching a reused process id.
    child.m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (child.m_pidfd >= 0) {
        ::fcntl(child.m_pidfd, F_SETFD, FD_CLOEXEC);
    }
    close_quietly(pipes.out[1]);
    close_quietly(pipes.err[1]);
    if (pipes.out[0] >= 0) {
        child.m_stdout = PipeReader(std::exchange(pipes.out[0], -1));
    }
    if (pipes.err[0] >= 0) {
        child.m_stderr = PipeReader(std::exchange(pipes.err[0], -1));
    }
    return child;
}

PipeReader ChildProcess::take_stdout() {
    return std::move(m_stdout);
}

PipeReader ChildProcess::take_stderr() {
    return std::move(m_stderr);
}

Status ChildProcess::terminate() {
    if (m_pid <= 0) {
        return Done{};
    }
    int rc;
    if (m_pidfd >= 0) {
        rc = static_cast<int>(::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0));
    } else {
        // Without a process descriptor the status tells whether the id is still ours.
        if (m_status) {
            return Done{};
        }
        rc = ::kill(m_pid, SIGKILL);
    }
    if (rc != 0 && errno != ESRCH) {
        return fail(os_error_text(errno));
    }
    return Done{};
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    if (m_status || m_pid <= 0) {
        return wait();
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_pidfd >= 0) {
            // The process descriptor becomes readable when the process ends.
            pollfd watched{m_pidfd, POLLIN, 0};
            int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready > 0) {
                return wait();
            }
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 0) {
                return std::nullopt;
            }
        }
        // Without a process descriptor (or when polling it fails) the status is asked for in
        // short steps.
        int raw = 0;
        pid_t got = ::waitpid(m_pid, &raw, WNOHANG);
        if (got == m_pid) {
            m_status = status_from_wait(raw);
            return m_status;
        }
        if (got < 0 && errno != EINTR) {
            return wait();
        }
        if (left.count() <= 0) {
            return std::nullopt;
        }
        ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 10) * 1000));
    }
}

ExitStatus ChildProcess::wait() {
    if (m_status) {
        return *m_status;
    }
    if (m_pid <= 0) {
        return ExitStatus{};
    }
    int raw = 0;
    pid_t got;
    do {
        got = ::waitpid(m_pid, &raw, 0);
    } while (got < 0 && errno == EINTR);
    if (got == m_pid) {
        m_status = status_from_wait(raw);
    } else {
        // Someone else reaped it (a SIGCHLD handler set to ignore): nothing more can be learnt.
        m_status = ExitStatus{};
    }
    return *m_status;
}

Result<CapturedRun> run_captured(const std::filesystem::path& program,
                                 const std::vector<std::string>& args,
                                 std::optional<std::chrono::milliseconds> limit,
                                 OutputBounds bounds) {
    auto spawned = ChildProcess::spawn(program, args, Output::Pipe, Output::Pipe);
    if (!spawned) {
        return fail(spawned.error());
    }
    ChildProcess& child = spawned.value();
    PipeReader out = child.take_stdout();
    PipeReader err = child.take_stderr();

    const auto deadline =
        std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
    // Milliseconds left for the run; -1 (no limit) waits as long as it takes.
    auto time_left = [&]() -> int {
        if (!limit) {
            return -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
    };

    CapturedRun run;
    BoundedText out_text(bounds);
    BoundedText err_text(bounds);
    auto keep_text = [&]() {
        run.out = out_text.text();
        run.err = err_text.text();
    };
    auto end_by_limit = [&]() {
        out.close();
        err.close();
        (void)child.terminate();
        run.status = child.wait();
        run.timed_out = true;
        keep_text();
    };
    char buffer[16384];
    while (out.is_open() || err.is_open()) {
        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        for (PipeReader* reader : {&out, &err}) {
            if (reader->is_open()) {
                fds[count++] = pollfd{reader->fd(), POLLIN, 0};
            }
        }
        const int timeout = time_left();
        if (timeout == 0) {
            end_by_limit();
            return run;
        }
        int ready = ::poll(fds.data(), count, timeout);
        if (ready == 0) {
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            out.close();
            err.close();
            (void)child.terminate();
            child.wait();
            return fail(os_error_text(error));
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            bool is_out = out.is_open() && fds[i].fd == out.fd();
            PipeReader& reader = is_out ? out : err;
            BoundedText& sink = is_out ? out_text : err_text;
            long got = reader.read_some(buffer, sizeof buffer);
            if (got > 0) {
                sink.append(std::string_view(buffer, static_cast<std::size_t>(got)));
            } else if (got == 0) {
                reader.close();
            } else if (errno != EAGAIN) {
                int error = errno;
                out.close();
                err.close();
                (void)child.terminate();
                child.wait();
                return fail(os_error_text(error));
            }
        }
    }
    if (limit) {
        std::optional<ExitStatus> status = child.wait_for(std::chrono::milliseconds(time_left()));
        if (!status) {
            end_by_limit();
            return run;
        }
        run.status = *status;
        keep_text();
        return run;
    }
    run.status = child.wait();
    keep_text();
    return run;
}

} // namespace rs::platform
