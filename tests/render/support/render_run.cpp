/*
 * Drives one render through the driver and sorts the events it sends. split_events files each
 * event as a stage, a progress frame with its total, or the one final event. render_to_end sends
 * start_render, waits for the final event and splits the events. It then checks that the driver
 * has no temporary folder or child processes left, and that no event follows.
 */
#include "render/support/render_run.h"

#include <gtest/gtest.h>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace rs::test {

fs::path driver_render_folder(int driver_pid) {
    return platform::temp_dir() / ("rlsmith-" + std::to_string(driver_pid) + "-render");
}

RenderEvents split_events(const std::vector<DriverEvent>& events) {
    RenderEvents split;
    for (const DriverEvent& driver_event : events) {
        const json& event = driver_event.json;
        split.all.push_back(event);
        const std::string name = event.at("event");
        if (name == "render-stage") {
            split.stages.push_back(event.at("payload"));
        } else if (name == "render-progress") {
            split.frames.push_back(event.at("payload").at("frame"));
            // The total is overwritten each time, so the last progress event's value is kept.
            split.total = event.at("payload").at("total");
        } else {
            // Any name other than the two above counts as final; a second one fails the check, and
            // its name and payload replace the first.
            EXPECT_TRUE(split.final_event.empty()) << "a second final event: " << event.dump();
            split.final_event = name;
            split.final_payload = event.at("payload");
        }
    }
    return split;
}

RenderEvents render_to_end(DriverClient& driver, const json& request) {
    const json answer = driver.send("start_render", {{"opts", request}}).json;
    EXPECT_EQ(answer, (json{{"cmd", "start_render"}, {"ok", nullptr}}));
    RenderEvents events = split_events(driver.events_until_final());

    // `running` is clear by the time the final event is out: the next start gets past the busy
    // check (and stops at the rate check, so nothing runs).
    json invalid = request;
    invalid["fpsNum"] = 0;
    EXPECT_EQ(driver.send("start_render", {{"opts", invalid}}).json,
              (json{{"cmd", "start_render"}, {"err", "Invalid frame rate."}}));

    EXPECT_FALSE(fs::exists(driver_render_folder(driver.pid())));
    EXPECT_TRUE(children_of(driver.pid()).empty());
    // Nothing follows the final event.
    EXPECT_FALSE(driver.next_event(std::chrono::milliseconds(200)).has_value());
    return events;
}

} // namespace rs::test
