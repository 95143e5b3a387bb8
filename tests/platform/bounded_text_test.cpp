/*
 * Checks BoundedText, which keeps the start and the end of an output and drops what lies between,
 * and run_captured, which applies such bounds to a child's output while reading it. The table test
 * runs each case twice: once with the output appended whole and once byte by byte. So the kept
 * text must not depend on how reads split the output. Another test checks that WHOLE_OUTPUT keeps
 * everything, and the last one floods a real shell's error stream far past the bounds.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bounded_text.h"
#include "platform/process.h"

namespace {

using rs::platform::BoundedText;
using rs::platform::OutputBounds;
using rs::platform::run_captured;

TEST(BoundedText, KeepsTheFirstAndTheLastLinesWithinItsBounds) {
    // The cases show what these bounds do. In the third case, four three-byte lines (12 bytes)
    // form the head, the last three (9 bytes) form the tail, and the two lines between are
    // dropped. A long line keeps its first six bytes, so 'abcdefghij' becomes 'abcdef'. With 'a'
    // followed by three two-byte characters, a cut at six bytes would fall inside the third
    // character, so only five bytes stay. Likewise 'a' followed by two four-byte characters keeps
    // five.
    const OutputBounds small{12, 9, 6};
    struct Case {
        const char* name;
        std::string output;
        std::string kept;
        bool dropped;
    } cases[] = {
        {"short output whole", "ab\ncd\nlast", "ab\ncd\nlast", false},
        {"empty", "", "", false},
        {"lines between head and tail dropped", "h1\nh2\nh3\nh4\nm1\nm2\nt1\nt2\nt3\n",
         "h1\nh2\nh3\nh4\nt1\nt2\nt3\n", true},
        {"a long line keeps its start", "abcdefghij\nxy\n", "abcdef\nxy\n", true},
        {"a cut never splits a character", "a\xC3\xA9\xC3\xA9\xC3\xA9\nz\n",
         "a\xC3\xA9\xC3\xA9\nz\n", true},
        {"a cut never splits a four-byte character", "a\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xAC\n",
         "a\xF0\x9F\x8E\xAC\n", true},
        {"the last line without a feed is kept at the end", "h1\nh2\nh3\nh4\nm1\nm2\nt1\nt2\nend",
         "h1\nh2\nh3\nh4\nm2\nt1\nt2\nend", true},
        {"the tail holds only the last lines that fit", "h1\nh2\nh3\nh4\nt1\n123456789012\n",
         "h1\nh2\nh3\nh4\n123456\n", true},
        {"empty lines are lines", "\n\n\n", "\n\n\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedText whole(small);
        whole.append(c.output);
        EXPECT_EQ(whole.text(), c.kept);
        EXPECT_EQ(whole.dropped(), c.dropped);
        // However the output is split between reads, the same is kept.
        BoundedText bytewise(small);
        // Feeding one byte per call splits every multi-byte character and every line across
        // appends.
        for (char byte : c.output) {
            bytewise.append(std::string(1, byte));
        }
        EXPECT_EQ(bytewise.text(), c.kept);
        EXPECT_EQ(bytewise.dropped(), c.dropped);
    }
}

TEST(BoundedText, WholeOutputKeepsEveryByte) {
    std::string data;
    // Cycling through 251 values puts zero bytes and bytes that are not valid UTF-8 into the data,
    // and every one of them must come back unchanged.
    for (int i = 0; i < 300000; ++i) {
        data += static_cast<char>(i % 251);
    }
    BoundedText kept(rs::platform::WHOLE_OUTPUT);
    kept.append(data.substr(0, 1000));
    kept.append(data.substr(1000));
    EXPECT_EQ(kept.text(), data);
    EXPECT_FALSE(kept.dropped());
}

TEST(RunCaptured, TextOutputIsBoundedWhileItIsRead) {
    // A description whose title is 30 MB long, as a clip's own metadata can make it, then the
    // lines that matter, then a flood of messages.
    const std::string script =
        "printf 'Input #0, mov, from x.mp4:\\n  Metadata:\\n    title           : ' >&2; "
        "head -c 30000000 /dev/zero | tr '\\0' T >&2; "
        "printf '\\n  Duration: 00:00:02.00\\n  Stream #0:0: Video: h264, 32x24, 25 fps\\n' >&2; "
        "i=0; while [ $i -lt 20000 ]; do echo \"message $i of many words to fill the output\"; "
        "i=$((i+1)); done >&2; echo 'the last line' >&2";
    auto run = run_captured("/bin/sh", {"-c", script}, std::nullopt, rs::platform::TEXT_OUTPUT);
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(run->status.success());
    const std::string& err = run->err;
    // The 30 MB title line alone is far past both bounds, so it must be shortened as it is read,
    // not after the whole run.
    EXPECT_LE(err.size(), rs::platform::TEXT_OUTPUT.head + rs::platform::TEXT_OUTPUT.tail);
    const std::string start = "Input #0, mov, from x.mp4:\n  Metadata:\n    title           : TTT";
    EXPECT_EQ(err.substr(0, start.size()), start);
    // The lines after the long title are still kept, ahead of the 20000 messages whose end fills
    // the tail.
    EXPECT_NE(err.find("\n  Duration: 00:00:02.00\n  Stream #0:0: Video: h264, 32x24, 25 fps\n"),
              std::string::npos);
    const std::string last = "message 19999 of many words to fill the output\nthe last line\n";
    ASSERT_GE(err.size(), last.size());
    EXPECT_EQ(err.substr(err.size() - last.size()), last);
}

} // namespace
