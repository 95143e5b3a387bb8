// Frames and pictures that are damaged, or are no pictures at all, must end the render with an
// error that names them: the encoder skips a frame it cannot decode and the shot's padding hides
// the gap, so without a check the video would show another frame in its place and be called done.
// The real encoder through the command driver, on files the test makes and then damages.

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

// What is done to the frames of a six-frame sequence "f_0001.{ext}" to "f_0006.{ext}".
enum class Damage {
    CutTo100Bytes,   // the file ends early, as after a failed copy
    CutInHalf,       // half of the picture's data is there
    ListScript,      // the file holds a concat list that names other frames
    EndMarkerMissing // a JPEG whose last two bytes (the end marker) are gone
};

struct FrameCase {
    const char* name;
    const char* ext;
    std::vector<int> damaged;
    Damage damage;
    int removed; // a frame number deleted, so the shot is read through a gap list; or 0
    const char* final_event;
    const char* message; // for "render-error"
};

// CTest lists a case by its name.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

std::string frame_name(int number, const std::string& ext) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%04d.", number);
    return name + ext;
}

void damage(const fs::path& frame, Damage how) {
    const auto size = fs::file_size(frame);
    switch (how) {
    case Damage::CutTo100Bytes:
        fs::resize_file(frame, 100);
        return;
    case Damage::CutInHalf:
        fs::resize_file(frame, size / 2);
        return;
    case Damage::ListScript:
        std::ofstream(frame, std::ios::trunc)
            << "ffconcat version 1.0\nfile 'f_0001." << frame.extension().string().substr(1)
            << "'\nfile 'f_0001." << frame.extension().string().substr(1) << "'\n";
        return;
    case Damage::EndMarkerMissing:
        fs::resize_file(frame, size - 2);
        return;
    }
}

class DamagedFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(DamagedFrames, EndTheRenderNamingTheFrame) {
    const FrameCase& c = GetParam();
    const fs::path frames = m_folder / "frames";
    fs::create_directory(frames);
    // Noise, so that a JPEG has enough picture data for half of it to be missing.
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25", "-frames:v", "6", "-start_number",
                 "1", (frames / ("f_%04d." + std::string(c.ext))).string()});
    for (int number : c.damaged) {
        damage(frames / frame_name(number, c.ext), c.damage);
    }
    if (c.removed != 0) {
        fs::remove(frames / frame_name(c.removed, c.ext));
    }
    const SequenceInfo shot = sequence_shot(frames, "f_", 4, c.ext, 1, 6, c.removed != 0 ? 1 : 0);

    const fs::path output = m_folder / "out.mp4";
    const RenderEvents events =
        render_to_end(m_driver, render_request({shot}, 25, 1, 160, 120, output));
    EXPECT_EQ(events.final_event, c.final_event) << events.final_payload.dump();
    if (std::string(c.final_event) == "render-error") {
        EXPECT_EQ(events.final_payload, c.message);
        EXPECT_FALSE(fs::exists(output));
    } else {
        EXPECT_EQ(probe(output).at("streams").at(0).at("nb_read_frames"), "6");
    }
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

const char* const THIRD = "Couldn't use the frame \"f_0003.png\": it is damaged or not a picture.";
const char* const FIFTH = "Couldn't use the frame \"f_0005.png\": it is damaged or not a picture.";
const char* const FOURTH = "Couldn't use the frame \"f_0004.png\": it is damaged or not a picture.";

INSTANTIATE_TEST_SUITE_P(
    Sequences, DamagedFrames,
    ::testing::Values(
        FrameCase{"middle_frame_cut", "png", {3}, Damage::CutTo100Bytes, 0, "render-error", THIRD},
        FrameCase{
            "last_two_frames_cut", "png", {5, 6}, Damage::CutTo100Bytes, 0, "render-error", FIFTH},
        FrameCase{
            "cut_frame_in_a_gap_list", "png", {3}, Damage::CutTo100Bytes, 5, "render-error", THIRD},
        FrameCase{
            "list_script_as_a_frame", "png", {4}, Damage::ListScript, 0, "render-error", FOURTH},
        FrameCase{
            "list_script_in_a_gap_list", "png", {4}, Damage::ListScript, 2, "render-error", FOURTH},
        FrameCase{"jpeg_cut_in_half",
                  "jpg",
                  {3},
                  Damage::CutInHalf,
                  0,
                  "render-error",
                  "Couldn't use the frame \"f_0003.jpg\": it is damaged or not a picture."},
        // Every line of the picture is there: the encoder shows it whole.
        FrameCase{"jpeg_without_its_end_marker",
                  "jpg",
                  {3},
                  Damage::EndMarkerMissing,
                  0,
                  "render-done",
                  ""}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

struct PictureCase {
    const char* name;
    const char* file;
    Damage damage;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedSlideshowPicture : public ::testing::TestWithParam<PictureCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_P(DamagedSlideshowPicture, EndsTheRenderWithTheEncodersReason) {
    const PictureCase& c = GetParam();
    const fs::path good = m_folder / "good.png";
    const fs::path bad = m_folder / c.file;
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", "-update", "1",
                 good.string()});
    run_encoder({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", "-update", "1",
                 bad.string()});
    damage(bad, c.damage);

    const fs::path output = m_folder / "show.mp4";
    const RenderEvents events = render_to_end(
        m_driver, render_request({slideshow_shot({good, bad}, 1.0)}, 25, 1, 160, 120, output));
    EXPECT_EQ(events.final_event, "render-error");
    const std::string text = events.final_payload;
    const std::string head = "Couldn't use the picture \"" + std::string(c.file) + "\":\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    // The encoder's reason in whole lines, each starting where the encoder's own line starts.
    const std::string reason = text.substr(head.size());
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.front(), '[') << reason;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output.string() + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Slideshows, DamagedSlideshowPicture,
    ::testing::Values(PictureCase{"png_cut", "bad.png", Damage::CutTo100Bytes},
                      PictureCase{"jpeg_cut_in_half", "bad.jpg", Damage::CutInHalf},
                      PictureCase{"list_script_as_a_picture", "bad.png", Damage::ListScript}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::test
