// Clips whose picture and sound differ in length or start, as muxing two streams makes them:
// each keeps its place in the clip, and the clip lasts as long as the longer of the two. The
// real encoder through the command driver, with the output measured by the encoder's own
// analysis filters.

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

namespace fs = std::filesystem;

namespace rs::test {
namespace {

const std::array<int, 3> BLUE = {0x33, 0x66, 0xCC};

class ClipTiming : public ::testing::Test {
protected:
    // The clip's shot as the scan describes it.
    json scanned(const fs::path& clip) {
        const DriverReply reply = m_driver.send("scan_sequence", {{"paths", {clip.string()}}});
        EXPECT_TRUE(reply.ok()) << reply.line;
        return reply.ok() ? reply.value().at("cells").at(0) : json();
    }

    RenderEvents render(const std::vector<json>& cells, std::uint32_t rate, bool retime,
                        const fs::path& output) {
        json request = render_request({}, rate, 1, 64, 48, output);
        request["cells"] = cells;
        request["retime"] = retime;
        return render_to_end(m_driver, request);
    }

    static void expect_near_each(const std::vector<double>& actual,
                                 const std::vector<double>& expected, double tolerance) {
        ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
        }
    }

    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_F(ClipTiming, AClipLastsAsLongAsTheLongerOfItsPictureAndSound) {
    struct Case {
        const char* name;
        OffsetClip clip;
    } cases[] = {
        {"sound outlasting the picture", {0.0, 2.0, 0.0, 3.5, 1.0}},
        {"picture outlasting the sound", {0.0, 3.5, 0.0, 2.0, 1.0}},
        {"picture starting after the sound and ending first", {0.4, 2.0, 0.0, 3.5, 1.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path clip = m_folder / (std::string(c.name) + ".mp4");
        make_offset_clip(clip, c.clip);
        const fs::path output = m_folder / (std::string(c.name) + " out.mp4");
        const RenderEvents events = render({scanned(clip)}, 25, true, output);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();

        // 3.5 s at 25 fps; the picture shows from the first frame to the last, held where it
        // has ended or not yet begun.
        const json probed = probe(output);
        const std::vector<std::array<int, 3>> colours = frame_colours(output);
        ASSERT_EQ(colours.size(), 88u);
        for (std::size_t i : {std::size_t{0}, std::size_t{87}}) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(colours[i][k], BLUE[k], 24) << "frame " << i;
            }
        }
        for (const json& stream : probed.at("streams")) {
            EXPECT_NEAR(std::stod(stream.at("duration").get<std::string>()), 3.52, 0.03)
                << stream.at("codec_type");
        }
        expect_near_each(white_frame_times(colours, 25.0), {c.clip.mark}, 0.04);
        expect_near_each(sound_onsets(output), {c.clip.mark}, 0.04);
    }
}

struct PlaceCase {
    const char* name;
    std::vector<int> clips; // indexes into the clips below
    std::uint32_t rate;
    bool retime;
    std::vector<double> flashes;
    std::vector<double> beeps;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipPlaces : public ClipTiming, public ::testing::WithParamInterface<PlaceCase> {};

// The flash and the beep stand together at the same time of the file; in the video each keeps
// its place, whichever stream starts first. A clip kept at its own frames in a render of
// another rate shows its frame 25 as the video's frame 25, while its sound keeps its time.
TEST_P(ClipPlaces, PictureAndSoundKeepTheirPlaceInTheClip) {
    const PlaceCase& c = GetParam();
    const OffsetClip specs[] = {
        {0.0, 3.0, 0.5, 2.5, 1.0}, // the sound starts half a second after the picture
        {0.4, 3.0, 0.0, 3.4, 1.4}, // the picture starts 0.4 s after the sound
    };
    std::vector<json> cells;
    for (int index : c.clips) {
        const fs::path clip = m_folder / ("clip" + std::to_string(index) + ".mp4");
        if (!fs::exists(clip)) {
            make_offset_clip(clip, specs[index]);
        }
        cells.push_back(scanned(clip));
    }
    const fs::path output = m_folder / "out.mp4";
    const RenderEvents events = render(cells, c.rate, c.retime, output);
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
    const double frame = 1.0 / c.rate;
    expect_near_each(white_frame_times(frame_colours(output), c.rate), c.flashes, frame);
    expect_near_each(sound_onsets(output), c.beeps, frame);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ClipPlaces,
    ::testing::Values(
        PlaceCase{"SoundStartingAfterThePicture", {0}, 25, true, {1.0}, {1.0}},
        PlaceCase{"PictureStartingAfterTheSound", {1}, 25, true, {1.4}, {1.4}},
        PlaceCase{"SoundStartingLateKeptAtOwnFrames", {0}, 30, false, {25.0 / 30}, {1.0}},
        PlaceCase{"PictureStartingLateKeptAtOwnFrames", {1}, 30, false, {0.4 + 25.0 / 30}, {1.4}},
        PlaceCase{"TwoClipsJoined", {0, 1}, 25, true, {1.0, 3.0 + 1.4}, {1.0, 3.0 + 1.4}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::test
