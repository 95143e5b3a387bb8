/*
 * Builds a shared set of media files once, on first call, and returns the same ClipSet afterwards.
 * The folder name mixes quotes, a percent sign and non-ASCII bytes. Each file is produced by
 * encode from generated test sources, and some steps reuse earlier outputs. corrupt is plain
 * repeated bytes rather than media.
 */
#include "discovery/support/clips.h"

#include <memory>
#include <string>

#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"

namespace rs::test {

const ClipSet& clips() {
    // The TempFolder lives as long as the program so the files stay on disk; a non-null root marks
    // the set as already built.
    static std::unique_ptr<TempFolder> root;
    static ClipSet set;
    if (root) {
        return set;
    }
    root = std::make_unique<TempFolder>();
    set.folder = *root / "Clips 'q' \"dq\" 100% \xC3\x9Cn\xC3\xAF\xC3\xA7\xC3\xB8"
                         "d\xC3\xA9";
    std::filesystem::create_directory(set.folder);
    auto in = [&](const char* name) { return set.folder / name; };
    set.sound = in("sound.mp4");
    set.silent = in("silent.mov");
    set.turned = in("turned.mp4");
    set.covered = in("covered.mp4");
    set.music = in("music.mp4");
    set.corrupt = in("corrupt.mp4");
    set.tone = in("tone.wav");
    set.picture = in("still.png");

    encode({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
            "aac", "-shortest", set.sound.string()});
    encode({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=2", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", set.silent.string()});
    // Copies silent.mov with a rotation setting, so silent must be encoded first.
    encode(
        {"-display_rotation", "90", "-i", set.silent.string(), "-c", "copy", set.turned.string()});
    encode({"-f", "lavfi", "-i", "testsrc=size=200x100", "-frames:v", "1", set.picture.string()});
    // Uses still.png from the previous step as an attached picture beside a real video stream.
    encode({"-i", set.picture.string(), "-f", "lavfi", "-i",
            "testsrc=size=192x108:rate=25:duration=1", "-map", "0", "-map", "1", "-c:v:0", "png",
            "-c:v:1", "libx264", "-pix_fmt:v:1", "yuv420p", "-disposition:v:0", "attached_pic",
            set.covered.string()});
    // An audio-only file whose only video stream is the attached picture.
    encode({"-f", "lavfi", "-i", "sine=duration=1", "-i", set.picture.string(), "-map", "0", "-map",
            "1", "-c:a", "aac", "-c:v", "png", "-disposition:v:0", "attached_pic",
            set.music.string()});
    encode({"-f", "lavfi", "-i", "sine=frequency=220:duration=1.5", set.tone.string()});
    // 4096 identical bytes with no media structure.
    write_file(set.corrupt, std::string(4096, '\x5A'));
    return set;
}

} // namespace rs::test
