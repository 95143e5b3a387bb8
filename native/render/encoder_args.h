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
                               const records::SequenceInfo& shot);

// The final encoder run: its arguments (without the program) and its filter graph text.
struct EncoderRun {
    std::vector<std::string> args;
    std::string graph;
};

EncoderRun build_encoder_args(const records::RenderOptions& options, const PreparedInputs& prepared,
                              const std::filesystem::path& graph_path,
                              const std::filesystem::path& partial_path);

} // namespace rs::render
