#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/bounded_text.h"

namespace rs::platform {

// Where a child's output stream goes.
enum class Output { Discard, Pipe };

// No file handed to a child.
inline constexpr int NO_SHARED_FILE = -1;

// The processor cores a child may run on. The encoder starts a thread for every core it may use,
// which costs more than a small job (one picture made small) takes: such a child gets one core,
// the one the caller runs on while it waits for the child.
enum class Cores { All, One };

// The name by which a child opens the file handed to it by `ChildProcess::spawn`: the very file
// that is open as its descriptor 3, whatever has happened to the file's own name meanwhile.
inline constexpr const char* SHARED_FILE_PATH = "/proc/self/fd/3";

// How a child process ended.
struct ExitStatus {
    bool exited = false; // ended by itself; `code` is its exit code
    int code = -1;       // exit code when `exited`
    int signal = 0;      // terminating signal otherwise
    bool success() const { return exited && code == 0; }
};

// The read end of a pipe from a child; closes itself.
class PipeReader {
public:
    PipeReader() = default;
    explicit PipeReader(int fd)
        : m_fd(fd) {}
    PipeReader(PipeReader&& other) noexcept;
    PipeReader& operator=(PipeReader&& other) noexcept;
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader();

    bool is_open() const { return m_fd >= 0; }
    // Reads up to `size` bytes; 0 at the end of the stream; a negative value on error.
    long read_some(char* buffer, std::size_t size);
    // Reads everything until the end of the stream.
    Result<std::string> read_all();
    void close();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A running child process. Started with an argument list (never a command text), standard input
// from the null device, no other inherited descriptors and no terminal of its own.
class ChildProcess {
public:
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Waits for a process that was never waited for, so no zombie is left.
    ~ChildProcess();

    // Starts `program` with `args` (not including the program itself). A failure carries the
    // system's text: "No such file or directory (os error 2)". A `shared_file` descriptor is
    // handed to the child as its descriptor 3 (see SHARED_FILE_PATH).
    static Result<ChildProcess> spawn(const std::filesystem::path& program,
                                      const std::vector<std::string>& args, Output out, Output err,
                                      int shared_file = NO_SHARED_FILE, Cores cores = Cores::All);

    int pid() const { return m_pid; }

    // The pipe ends, when the streams were piped; each can be taken once.
    PipeReader take_stdout();
    PipeReader take_stderr();

    // Ends the process forcefully (the counterpart of terminating with exit code 1). A process
    // that has already ended counts as terminated.
    Status terminate();

    // Waits for the end and reaps the process; later calls return the same status.
    ExitStatus wait();

    // Waits at most `limit` for the end; nothing when the process is still running then.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);

private:
    ChildProcess() = default;
    // Closes the pipe ends, reaps the process when nobody has, and closes the process descriptor.
    void release();

    int m_pid = -1;
    int m_pidfd = -1; // process descriptor; signals sent through it never reach a reused id
    PipeReader m_stdout;
    PipeReader m_stderr;
    std::optional<ExitStatus> m_status;
};

struct CapturedRun {
    std::string out;
    std::string err;
    ExitStatus status;
    // The run outlived its time limit and was ended; `out` and `err` hold what came before.
    bool timed_out = false;
};

// Runs a process to its end with both outputs piped and read at the same time, so neither pipe
// can fill up and stall the child. With a `limit`, a run that has not ended by then is ended
// forcefully and comes back with `timed_out` set. Each output keeps what `bounds` allow while it
// is read (see BoundedText); a run whose text is read, such as the encoder describing a file the
// person dropped, passes TEXT_OUTPUT, since that file decides how much the run writes.
Result<CapturedRun> run_captured(const std::filesystem::path& program,
                                 const std::vector<std::string>& args,
                                 std::optional<std::chrono::milliseconds> limit = std::nullopt,
                                 OutputBounds bounds = WHOLE_OUTPUT);

// "{strerror} (os error {errno})".
std::string os_error_text(int error_number);

} // namespace rs::platform
