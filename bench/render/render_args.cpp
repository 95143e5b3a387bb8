// render_args GRAPH_PATH < OPTS_JSON
//
// Reads the `opts` object of a start_render request from standard input, writes the final run's
// filter graph to GRAPH_PATH and prints the encoder's arguments, one per line, exactly as the
// render thread passes them. Only requests whose final run needs no preparation (sequences
// without gaps, clips) are accepted: the prepared pictures and gap lists of other shots exist
// only inside a render.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "render/encoder_args.h"
#include "render/render_paths.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_args GRAPH_PATH < OPTS_JSON\n");
        return 2;
    }
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    const nlohmann::json request = nlohmann::json::parse(input, nullptr, false);
    auto options = rs::records::read_render_options(request);
    if (!options) {
        std::fprintf(stderr, "bad request: %s\n", options.error().c_str());
        return 2;
    }
    for (const rs::records::SequenceInfo& cell : options->cells) {
        if (cell.mode.kind() == rs::records::ShotKind::Slideshow ||
            (cell.mode.kind() == rs::records::ShotKind::Sequence && cell.missing != 0)) {
            std::fprintf(stderr, "only sequences without gaps and clips can be run directly\n");
            return 2;
        }
    }
    const std::filesystem::path graph_path = argv[1];
    const rs::render::EncoderRun run = rs::render::build_encoder_args(
        *options, rs::render::PreparedInputs{}, graph_path,
        rs::render::partial_path_for(std::filesystem::path(options->output)));
    std::ofstream(graph_path, std::ios::binary | std::ios::trunc) << run.graph;
    for (const std::string& arg : run.args) {
        if (arg.find('\n') != std::string::npos) {
            std::fprintf(stderr, "an argument holds a line break\n");
            return 2;
        }
        std::cout << arg << '\n';
    }
    return 0;
}
