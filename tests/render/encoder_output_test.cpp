/*
 * These tests cover the helpers that turn encoder output into messages and progress. text_tail
 * cuts text to its last code points and trims white space, error_reason shortens a log to the
 * lines that give the cause, and progress_frame reads a frame count only from a well-formed line.
 * The LineReader and read_pipe_text tests read from a real pipe made by FedPipe. Its thread writes
 * chosen pieces and then closes the write end, so each test controls where the reader's input
 * breaks and when end of file arrives.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "render/encoder_output.h"

namespace rs::render {
namespace {

// Trimming happens after the cut. For "abc   def" with n=5, the last five code points are two
// spaces and "def", and trimming leaves "def". The code-point case asks for three and gets all
// nine bytes of three multibyte characters.
TEST(TextTail, KeepsTheLastCodePointsTrimmed) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t n;
        std::string tail;
    };
    const Case cases[] = {
        {"letters between white space", " abc \n", 700, "abc"},
        {"last three", "abcdef", 3, "def"},
        {"shorter than n", "abc", 500, "abc"},
        {"empty", "", 700, ""},
        {"only white space", " \t\r\n ", 700, ""},
        {"counts code points, not bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC", 3,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC"},
        {"white space inside the tail stays", "error: x\n  at y\n", 10, "x\n  at y"},
        {"unicode white space trimmed", "\xC2\xA0\xE3\x80\x80word\xE2\x80\xA8\xC2\x85", 700,
         "word"},
        {"cut lands on white space", "abc   def", 5, "def"},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so the case name on the trace is the only thing that
        // tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_tail(c.text, c.n), c.tail);
    }
}

// The cases show these rules. Duplicate messages are kept once even when the bracketed address
// differs. Lines after the cause are dropped unless nothing else is there. When the lines do not
// fit, an ellipsis line replaces the middle. For "cause…last" at n=22 the result is 5+1+1+1+8+1+4
// = 21 code points, and adding m3 would make 24.
TEST(ErrorReason, KeepsTheLinesThatCarryTheReasonWhole) {
    // A sequence of 64-bit floating-point TIFF frames, as the encoder reports it.
    const std::string tiff =
        "[tiff @ 0x55556c00ad80] This format is not supported (bpp=192, 3 components)\n"
        "    Last message repeated 1 times\n"
        "[tiff @ 0x55556c00d6c0] This format is not supported (bpp=192, 3 components)\n"
        "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Decoding error: Invalid "
        "data found when processing input\n"
        "[tiff @ 0x55556c059680] This format is not supported (bpp=192, 3 components)\n"
        "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Decoding error: Invalid "
        "data found when processing input\n"
        "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Decode error rate 1 "
        "exceeds maximum 0.666667\n"
        "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Task finished with error "
        "code: -1145393733 (Error number -1145393733 occurred)\n"
        "Cannot determine format of input 0:0 after EOF\n"
        "[fc#0 @ 0x55556c009180] Task finished with error code: -1094995529 (Invalid data found "
        "when processing input)\n"
        "[fc#0 @ 0x55556c009180] Terminating thread with return code -1094995529 (Invalid data "
        "found when processing input)\n"
        "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Terminating thread with "
        "return code -1145393733 (Error number -1145393733 occurred)\n"
        "[vost#0:0/libx264 @ 0x55556c010a80] Could not open encoder before EOF\n"
        "[vost#0:0/libx264 @ 0x55556c010a80] Task finished with error code: -22 (Invalid "
        "argument)\n"
        "[vost#0:0/libx264 @ 0x55556c010a80] Terminating thread with return code -22 (Invalid "
        "argument)\n"
        "[out#0/mp4 @ 0x55556c00b840] Nothing was written into output file, because at least one "
        "of its streams received no packets.\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t n;
        std::string reason;
    };
    // In the 14 case only the first line stays, because the last line (17) does not fit and lines
    // are taken only as an unbroken run from the end. When the first line is longer than n, the
    // raw text is cut as text_tail would cut it. The last 7 code points "j\nxyz \n" trim to
    // "j\nxyz".
    const Case cases[] = {
        {"the cause without what follows from it", tiff, 700,
         "[tiff @ 0x55556c00ad80] This format is not supported (bpp=192, 3 components)\n"
         "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Decoding error: Invalid "
         "data found when processing input\n"
         "[vist#0:0/tiff @ 0x55556c016b00] [dec:tiff @ 0x55556c00be40] Decode error rate 1 "
         "exceeds maximum 0.666667"},
        {"lines trimmed, blank lines left out", "\r\n  first line \r\n\n\tsecond\r\n", 700,
         "first line\nsecond"},
        {"follow-on lines alone are kept",
         "[fc#0 @ 0x1] Task finished with error code: -22 (Invalid argument)\n", 700,
         "[fc#0 @ 0x1] Task finished with error code: -22 (Invalid argument)"},
        {"the first and the last lines that fit", "cause\nm1\nm2\nm3\nlast two\nlast\n", 22,
         "cause\n\u2026\nlast two\nlast"},
        {"only the first when nothing else fits", "the cause\nm1\nanother last line\n", 14,
         "the cause"},
        {"a first line longer than n keeps the end", "abcdefghij\nxyz \n", 7, "j\nxyz"},
        {"counts code points", "\xC3\xA9\xC3\xA9\nmm\n\xE2\x82\xAC\n", 6,
         "\xC3\xA9\xC3\xA9\n\xE2\x80\xA6\n\xE2\x82\xAC"},
        {"empty", "", 700, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_reason(c.text, c.n), c.reason);
    }
}

// The text is 1000 'x' plus a newline and a 23-character line. All of it is ASCII, so 700 code
// points are exactly the last 700 bytes, and nothing at either end needs trimming.
TEST(TextTail, LongErrorOutputKeepsItsEnd) {
    std::string text(1000, 'x');
    text += "\nfinal line of the error";
    const std::string tail = text_tail(text, 700);
    EXPECT_EQ(tail.size(), 700u);
    EXPECT_EQ(tail, text.substr(text.size() - 700));
}

// The rules are: "frame=" in lower case at the very start, then optional spaces, at most one '+',
// digits and trailing blanks. The largest std::uint64_t value is accepted and one more is rejected
// as overflow. Signs, inner spaces and other keys give nullopt.
TEST(ProgressFrame, ReadsOnlyValidFrameLines) {
    struct Case {
        const char* line;
        std::optional<std::uint64_t> frame;
    };
    const Case cases[] = {
        {"frame=42", 42},
        {"frame=  42", 42},
        {"frame=+7", 7},
        {"frame=0", 0},
        {"frame=5 \t", 5},
        {"frame=18446744073709551615", 18446744073709551615ull},
        {"frame=18446744073709551616", std::nullopt},
        {"frame=99999999999999999999", std::nullopt},
        {"frame=-1", std::nullopt},
        {"frame=", std::nullopt},
        {"frame=+", std::nullopt},
        {"frame=12a", std::nullopt},
        {"frame=1 2", std::nullopt},
        {"frame=++1", std::nullopt},
        {"fps=25.0", std::nullopt},
        {" frame=3", std::nullopt},
        {"Frame=3", std::nullopt},
        {"progress=end", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(progress_frame(c.line), c.frame);
    }
}

// A pipe whose write end is fed by a thread, in the pieces given.
class FedPipe {
public:
    // Each piece goes out in its own write loop, with a yield between pieces, so the reader often
    // sees the pieces split across separate reads.
    explicit FedPipe(std::vector<std::string> pieces) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        reader = platform::PipeReader(fds[0]);
        // The lambda captures the write descriptor by value and takes the pieces by move, so the
        // thread needs nothing from the constructor's frame.
        m_writer = std::thread([fd = fds[1], pieces = std::move(pieces)] {
            for (const std::string& piece : pieces) {
                std::size_t done = 0;
                while (done < piece.size()) {
                    const ssize_t wrote = ::write(fd, piece.data() + done, piece.size() - done);
                    // On a failed or zero-length write the rest of this piece is dropped and the
                    // loop goes on to the next piece.
                    if (wrote <= 0) {
                        break;
                    }
                    done += static_cast<std::size_t>(wrote);
                }
                std::this_thread::yield();
            }
            ::close(fd);
        });
    }
    // Joining waits until the writer has closed its end, so the thread never outlives the object
    // that holds the reader.
    ~FedPipe() { m_writer.join(); }

    platform::PipeReader reader;

private:
    std::thread m_writer;
};

// Lines are collected until next reports anything other than a line, which means end of input or a
// failure.
std::vector<std::string> all_lines(platform::PipeReader& pipe) {
    LineReader lines(pipe);
    std::vector<std::string> read;
    std::string line;
    while (lines.next(line) == LineReader::Next::Line) {
        read.push_back(line);
    }
    return read;
}

// "fps=2" and "5" join across pieces into "fps=25". In "\r\r\n" only the last carriage return is
// dropped, which leaves "\r". The final text without a newline still counts as a line.
TEST(LineReader, SplitsLinesAndDropsOneCarriageReturn) {
    FedPipe pipe({"frame=1\nfps=2", "5\r\nframe=5\r\n", "\r\r\nlast without feed"});
    EXPECT_EQ(all_lines(pipe.reader), (std::vector<std::string>{"frame=1", "fps=25", "frame=5",
                                                                "\r", "last without feed"}));
}

// The 20000-byte line is split at 9000 and still arrives as one string. The empty third piece
// writes nothing.
TEST(LineReader, LinesLongerThanTheBufferArriveWhole) {
    const std::string long_line(20000, 'a');
    FedPipe pipe({long_line.substr(0, 9000), long_line.substr(9000) + "\nframe=3\n", ""});
    EXPECT_EQ(all_lines(pipe.reader), (std::vector<std::string>{long_line, "frame=3"}));
}

TEST(LineReader, EmptyOutputGivesNoLine) {
    // With no pieces the writer closes at once, so the reader sees end of file before any byte.
    FedPipe pipe({});
    EXPECT_TRUE(all_lines(pipe.reader).empty());
}

TEST(LineReader, EmptyLinesAreLines) {
    FedPipe pipe({"\n\nx\n"});
    EXPECT_EQ(all_lines(pipe.reader), (std::vector<std::string>{"", "", "x"}));
}

// The three blocks check, in turn, that a 100000-byte body sent in two writes comes back whole,
// and that bytes which are not valid UTF-8 make the whole result empty.
TEST(ReadPipeText, ReadsEverythingOrNothingWhenNotText) {
    const std::string big(100000, 'e');
    {
        FedPipe pipe({big.substr(0, 50000), big.substr(50000)});
        EXPECT_EQ(read_pipe_text(std::move(pipe.reader)), big);
    }
    {
        FedPipe pipe({"Error opening input: \xff\xfe\n"});
        EXPECT_EQ(read_pipe_text(std::move(pipe.reader)), "");
    }
    {
        // A character split between two reads is still one character.
        FedPipe pipe({"caf\xC3", "\xA9"});
        EXPECT_EQ(read_pipe_text(std::move(pipe.reader)), "caf\xC3\xA9");
    }
}

} // namespace
} // namespace rs::render
