#pragma once

#include <filesystem>

namespace rs::test {

// Media made once per test process by the real encoder, in a folder whose name holds spaces,
// quotes, a percent sign and non-ASCII letters. Removed when the process ends.
struct ClipSet {
    std::filesystem::path folder;
    std::filesystem::path sound;   // sound.mp4: 320x240, 25 fps, 2 s, with an AAC stream
    std::filesystem::path silent;  // silent.mov: 160x120, 29.97 fps, 2 s, no sound
    std::filesystem::path turned;  // turned.mp4: silent's picture with a 90° display matrix
    std::filesystem::path covered; // covered.mp4: cover picture stream first, then 192x108
    std::filesystem::path music;   // music.mp4: sound with a cover picture, no moving picture
    std::filesystem::path corrupt; // corrupt.mp4: bytes no demuxer reads
    std::filesystem::path tone;    // tone.wav: 1.5 s of sound only
    std::filesystem::path picture; // still.png: 200x100
};

const ClipSet& clips();

} // namespace rs::test
