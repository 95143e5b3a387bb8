#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records/records.h"
#include "render/encoder_args.h"

// The page counts each shot's frames with its own copy of the rule; both sides are checked against
// one table of cases so that the lengths the page shows are the lengths the render makes.
TEST(FrameCountTable, NativeCountsMatchTheSharedTable) {
    std::ifstream in(std::string(REELSMITH_SOURCE_DIR) + "/tests/page/frame_counts.json");
    ASSERT_TRUE(in.good());
    const nlohmann::json table = nlohmann::json::parse(in);
    ASSERT_FALSE(table.empty());
    for (const auto& c : table) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        rs::records::RenderOptions options;
        options.fps_num = c.at("fpsNum").get<std::uint32_t>();
        options.fps_den = c.at("fpsDen").get<std::uint32_t>();
        options.retime = c.at("retime").get<bool>();
        const auto& cell = c.at("cell");
        rs::records::SequenceInfo shot;
        shot.mode = rs::records::ShotMode::from_text(cell.at("mode").get<std::string>());
        shot.start = cell.at("start").get<std::uint64_t>();
        shot.end = cell.at("end").get<std::uint64_t>();
        shot.count = cell.at("count").get<std::uint64_t>();
        shot.hold = cell.at("hold").get<double>();
        shot.fps_num = cell.at("fpsNum").get<std::uint32_t>();
        shot.fps_den = cell.at("fpsDen").get<std::uint32_t>();
        shot.duration = cell.at("duration").get<double>();
        options.cells.push_back(shot);
        EXPECT_EQ(rs::render::cell_frame_count(options, shot), c.at("frames").get<std::uint64_t>());
    }
}
