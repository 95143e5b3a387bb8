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
        const auto& written = c.at("cell");
        rs::records::SequenceInfo cell;
        cell.mode = rs::records::ShotMode::from_text(written.at("mode").get<std::string>());
        cell.start = written.at("start").get<std::uint64_t>();
        cell.end = written.at("end").get<std::uint64_t>();
        cell.count = written.at("count").get<std::uint64_t>();
        cell.hold = written.at("hold").get<double>();
        cell.fps_num = written.at("fpsNum").get<std::uint32_t>();
        cell.fps_den = written.at("fpsDen").get<std::uint32_t>();
        cell.duration = written.at("duration").get<double>();
        options.cells.push_back(cell);
        EXPECT_EQ(rs::render::cell_frame_count(options, cell), c.at("frames").get<std::uint64_t>());
    }
}
