// A '%' in a folder's name never makes the encoder read other files: pictures in "shots%d"
// are rendered and previewed from that folder, not from "shots1" beside it, also when the
// system temporary folder's own path holds a '%'.

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;
using rs::records::to_json;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// Passes only when the first of the three channel values from frame_colours is above 200 and the
// other two are below 40.
void expect_red(const std::array<int, 3>& colour) {
    EXPECT_GT(colour[0], 200);
    EXPECT_LT(colour[1], 40);
    EXPECT_LT(colour[2], 40);
}

// One instantiation of the suite: name labels the case in test output, and when
// percent_in_temporary_folder is set, environment() points TMPDIR at a folder whose name holds
// '%d'.
struct PercentCase {
    const char* name;
    bool percent_in_temporary_folder;
};

// CTest lists a case by its name.
void PrintTo(const PercentCase& c, std::ostream* out) {
    *out << c.name;
}

// Each test starts in a fresh TempFolder holding three decoy folders beside shots%d, which gets
// its own numbered frames and a.png.
class PercentPaths : public ::testing::TestWithParam<PercentCase> {
protected:
    void SetUp() override {
        // The decoys: what a '%d' pattern would read instead, for every number it tries.
        for (const char* decoy : {"shots0", "shots1", "shots2"}) {
            fs::create_directory(m_folder / decoy);
            // Decoys use the same file names as shots%d but a colour other than the shots' own, so
            // a path read as a pattern finds a file that fails the colour check instead of a
            // missing file.
            make_sequence(m_folder / decoy, "f_%04d.png", 1, 4, 32, 24, "0x0000FF");
            make_picture(m_folder / decoy / "a.png", 32, 24, "0x0000FF");
        }
        fs::create_directory(m_shots);
        // The encoder's own writer needs the '%' doubled.
        run_encoder({"-f", "lavfi", "-i", "color=c=0xFF0000:s=32x24:r=25", "-frames:v", "4",
                     "-start_number", "1", (m_folder / "shots%%d" / "f_%04d.png").string()});
        make_picture(m_shots / "a.png", 32, 24, "0xFF0000");
        // Confirms that the encoder wrote its last frame into the literal shots%d folder before
        // any test relies on it.
        ASSERT_TRUE(fs::exists(m_shots / "f_0004.png"));
    }

    // Evaluated before the DriverClient is built, so tmp%d exists before the driver starts; the
    // first case leaves the environment as it is.
    std::map<std::string, std::string> environment() const {
        if (!GetParam().percent_in_temporary_folder) {
            return {};
        }
        fs::create_directory(m_folder / "tmp%d");
        return {{"TMPDIR", (m_folder / "tmp%d").string()}};
    }

    TempFolder m_folder;
    // Declared after m_folder, so m_folder is already built when this path is joined to it.
    fs::path m_shots = m_folder / "shots%d";
};

TEST_P(PercentPaths, EveryKindOfPictureShotReadsItsOwnFolder) {
    DriverClient driver(environment());
    // Built while frames 1 to 4 exist, spanning 1 to 5; the next two lines add frame 5 and remove
    // frame 3 so the folder matches that span with one frame missing.
    SequenceInfo gaps = sequence_shot(m_shots, "f_", 4, "png", 1, 5, 1);
    fs::copy_file(m_shots / "f_0004.png", m_shots / "f_0005.png");
    fs::remove(m_shots / "f_0003.png");
    const struct {
        const char* name;
        SequenceInfo shot;
    } shots[] = {
        {"sequence", sequence_shot(m_shots, "f_", 4, "png", 1, 2, 0)},
        {"sequence with a gap", gaps},
        {"slideshow", slideshow_shot({m_shots / "a.png", m_shots / "f_0001.png"}, 0.2)},
    };
    // Each shot renders to a file named after it, and every output frame must pass expect_red, so
    // a single decoy frame fails the case.
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        const fs::path output = m_folder / (std::string(shot.name) + ".mp4");
        const RenderEvents events =
            render_to_end(driver, render_request({shot.shot}, 10, 1, 32, 24, output));
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        const auto colours = frame_colours(output);
        ASSERT_FALSE(colours.empty());
        for (const auto& colour : colours) {
            expect_red(colour);
        }
    }
}

TEST_P(PercentPaths, ThumbnailsShowThePictureItself) {
    DriverClient driver(environment());
    SequenceInfo sequence = sequence_shot(m_shots, "f_", 4, "png", 1, 4, 0);
    sequence.first_frame = (m_shots / "f_0001.png").string();
    const SequenceInfo slideshow = slideshow_shot({m_shots / "a.png"}, 3.0);
    for (const SequenceInfo& shot : {sequence, slideshow}) {
        SCOPED_TRACE(shot.mode.text());
        // The driver gives the thumbnail's path under "ok"; without it the whole answer is
        // printed.
        const json answer = driver.send("thumbnail", {{"cell", to_json(shot)}}).json;
        ASSERT_TRUE(answer.contains("ok")) << answer.dump();
        const fs::path thumbnail = answer.at("ok").get<std::string>();
        // Looked at from a plain name, so that the check itself reads no pattern.
        const fs::path copy = m_folder / "thumbnail.jpg";
        fs::copy_file(thumbnail, copy, fs::copy_options::overwrite_existing);
        const auto colours = frame_colours(copy);
        // A thumbnail is one picture, so exactly one colour triple is expected.
        ASSERT_EQ(colours.size(), 1u);
        expect_red(colours[0]);
    }
}

// Runs both tests under each case; the lambda turns the case's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Folders, PercentPaths,
                         ::testing::Values(PercentCase{"in_the_pictures_folder", false},
                                           PercentCase{"in_the_temporary_folder_too", true}),
                         [](const ::testing::TestParamInfo<PercentCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace rs::test
