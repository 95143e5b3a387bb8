#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "records/records.h"
#include "render/prepared_inputs.h"

namespace rs::render {

// Output frames one shot contributes at the request's rate; never below 1.
std::uint64_t cell_frame_count(const records::RenderOptions& options,
                               const records::SequenceInfo& cell);

// The final encoder run: its arguments (without the program), its filter graph text, the frames
// it is asked for (the "-frames:v" of its arguments), which the video must then hold, and the shot
// each of its inputs reads (a shot read in classes has several inputs; the soundtrack, last, is
// none).
struct EncoderRun {
    std::vector<std::string> args;
    std::string graph;
    std::uint64_t frames = 0;
    std::vector<std::size_t> input_shots;
};

EncoderRun build_encoder_args(const records::RenderOptions& options, const PreparedInputs& prepared,
                              const std::filesystem::path& graph_path,
                              const std::filesystem::path& partial_path);

} // namespace rs::render
