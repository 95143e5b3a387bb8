// Runs one of the commands whose encoder run the window waits for, with a time limit shorter
// than the application's, and prints the answer ("ok: ...") or the failure ("err: ...") on one
// line. Copied beside a stand-in encoder that hangs, it shows what a stuck run ends in.
//
//     encoder-wait-tool probe_video|probe_audio|thumbnail PATH LIMIT_MS

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "discovery/audio_probe.h"
#include "discovery/thumbnails.h"
#include "discovery/video_probe.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: encoder-wait-tool probe_video|probe_audio|thumbnail PATH "
                             "LIMIT_MS\n");
        return 2;
    }
    const std::string command = argv[1];
    const std::string path = argv[2];
    const std::chrono::milliseconds limit(std::stoll(argv[3]));
    std::string line;
    if (command == "probe_video") {
        std::vector<rs::records::SequenceInfo> cells;
        std::vector<std::string> skipped;
        rs::discovery::probe_video(path, cells, skipped, limit);
        line = skipped.empty() ? "ok: " + cells.at(0).first_frame : "err: " + skipped.at(0);
    } else if (command == "probe_audio") {
        rs::Result<rs::records::AudioInfo> audio = rs::discovery::probe_audio(path, limit);
        line = audio ? "ok: " + std::to_string(audio->duration) : "err: " + audio.error();
    } else if (command == "thumbnail") {
        rs::records::SequenceInfo cell;
        cell.mode = rs::records::ShotKind::Video;
        cell.files = {path};
        cell.duration = 2.0;
        rs::Result<std::string> made = rs::discovery::thumbnail(cell, limit);
        line = made ? "ok: " + *made : "err: " + made.error();
    } else {
        std::fprintf(stderr, "unknown command %s\n", command.c_str());
        return 2;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}
