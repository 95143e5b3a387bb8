#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/driver_client.h"
#include "render/support/child_processes.h"

namespace rs::test {

using nlohmann::json;
using namespace std::chrono_literals;

// The render temporary folder of a driver process.
std::filesystem::path driver_render_folder(int driver_pid);

// Events of one render, split the way the checks need them.
struct RenderEvents {
    std::vector<std::string> stages;
    std::vector<std::uint64_t> frames;
    std::uint64_t total = 0;
    std::string final_event;
    json final_payload;
    std::vector<json> all;
};

RenderEvents split_events(const std::vector<DriverEvent>& events);

// Starts a render through the driver and follows it to its final event, checking what every
// render must show: the start answered null, exactly one final event and nothing after it,
// the temporary folder gone, no encoder left and the next start accepted at once.
RenderEvents render_to_end(DriverClient& driver, const json& request);

} // namespace rs::test
