// Files whose own metadata is huge: the encoder writes every line of a title into its
// description, so a title of many lines makes a description of any length; the scan keeps only
// its first and last lines, where what it reads stands. The real encoder through the command
// driver.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"

namespace rs::discovery {
namespace {

using nlohmann::json;
using test::DriverClient;
using test::TempFolder;

// A metadata file in the encoder's own format with a title of about `size` bytes, in lines of 64
// (a line break inside a value is written after a backslash).
void write_title(const std::filesystem::path& path, std::size_t size) {
    std::ofstream file(path);
    file << ";FFMETADATA1\ntitle=";
    const std::string line = std::string(62, 'T') + "\\\n";
    for (std::size_t written = 0; written < size; written += line.size()) {
        file << line;
    }
    file << "end\n";
}

TEST(LongMetadata, AClipAndASoundtrackWithALongTitleAreDescribed) {
    TempFolder folder;
    const std::filesystem::path title = folder / "title.txt";
    write_title(title, 8'000'000);
    const std::filesystem::path clip = folder / "titled.mp4";
    const std::filesystem::path song = folder / "titled.m4a";
    test::encode({"-f",
                  "lavfi",
                  "-i",
                  "testsrc2=s=64x48:r=25:d=2",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=f=440:d=2",
                  "-f",
                  "ffmetadata",
                  "-i",
                  title.string(),
                  "-map",
                  "0:v",
                  "-map",
                  "1:a",
                  "-map_metadata",
                  "2",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-c:a",
                  "aac",
                  clip.string()});
    test::encode({"-f", "lavfi", "-i", "sine=f=440:d=3", "-f", "ffmetadata", "-i", title.string(),
                  "-map", "0:a", "-map_metadata", "1", "-c:a", "aac", song.string()});

    DriverClient driver;
    test::DriverReply scanned = driver.send("scan_sequence", {{"paths", {clip.string()}}});
    ASSERT_TRUE(scanned.ok()) << scanned.line.substr(0, 2000);
    const json& cells = scanned.value().at("cells");
    ASSERT_EQ(cells.size(), 1u) << scanned.line.substr(0, 2000);
    EXPECT_EQ(cells[0].at("mode"), "video");
    EXPECT_EQ(cells[0].at("width"), 64);
    EXPECT_EQ(cells[0].at("height"), 48);
    EXPECT_EQ(cells[0].at("fpsNum"), 25);
    EXPECT_EQ(cells[0].at("hasAudio"), true);
    EXPECT_NEAR(cells[0].at("duration").get<double>(), 2.0, 0.1);

    test::DriverReply probed = driver.send("probe_audio", {{"path", song.string()}});
    ASSERT_TRUE(probed.ok()) << probed.line.substr(0, 2000);
    EXPECT_NEAR(probed.value().at("duration").get<double>(), 3.0, 0.1);
    EXPECT_EQ(driver.finish(), 0);
}

} // namespace
} // namespace rs::discovery
