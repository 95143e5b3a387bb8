// What the encoder cannot do with a shot is said in a sentence before it starts, or avoided:
// folders too deep for its numbered-picture reader, frame numbers that span more time than a
// video holds, a folder where the partial file would go, pictures stored in a way the encoder
// shows wrongly or not at all. The real encoder through the command driver.

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/file_bytes.h"
#include "common/picture_bytes.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

using rs::records::SequenceInfo;

namespace fs = std::filesystem;

namespace rs::test {
namespace {

class Refusals : public ::testing::Test {
protected:
    json scanned_shot(const fs::path& dropped) {
        const json reply = m_driver.send("scan_sequence", {{"paths", {dropped.string()}}}).json;
        EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 3000);
        return reply.contains("ok") ? reply["ok"]["cells"][0] : json();
    }

    TempFolder m_folder;
    DriverClient m_driver;
};

TEST_F(Refusals, ASequenceInAFolderDeeperThanTheNumberedReaderTakes) {
    // Six folders of 200 letters: the frames' path is over 1,200 bytes long.
    fs::path deep = m_folder.path();
    for (char letter : std::string("abcdef")) {
        deep /= std::string(200, letter);
    }
    // The encoder cannot write there either: the frames are made nearby and moved in.
    fs::create_directories(deep.parent_path());
    fs::create_directory(m_folder / "made");
    make_sequence(m_folder / "made", "f_%04d.png", 1, 4, 32, 24, "0x30A060");
    fs::rename(m_folder / "made", deep);
    for (bool with_gap : {false, true}) {
        SCOPED_TRACE(with_gap ? "gap list" : "numbered");
        if (with_gap) {
            fs::remove(deep / "f_0003.png");
        }
        const json shot = scanned_shot(deep);
        EXPECT_EQ(shot["missing"], with_gap ? 1 : 0);
        const fs::path output = m_folder / "deep.mp4";
        json request = render_request({}, 25, 1, 32, 24, output);
        request["cells"] = json{shot};
        const RenderEvents events = render_to_end(m_driver, request);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        EXPECT_EQ(probe(output).at("streams").at(0).at("nb_read_frames"), "4");
        fs::remove(output);
    }
}

TEST_F(Refusals, AFrameTheAppCannotUseEndsTheRenderBeforeAnyPicture) {
    // The scan reads a sequence's first and last frames only; a middle frame stored in a way the
    // app cannot use is found when the render reads every frame's header, before the slideshow's
    // pictures are looked at.
    const fs::path frames = m_folder / "scans";
    fs::create_directory(frames);
    for (const char* name : {"f_0001.tif", "f_0002.tif", "f_0003.tif"}) {
        const std::string path = (frames / name).string();
        std::vector<std::string> args{"-size", "32x24", "xc:#3060A0"};
        if (std::string(name) == "f_0002.tif") {
            args.insert(args.end(), {"-compress", "JPEG"});
        }
        args.push_back(path);
        ASSERT_TRUE(run_program(REELSMITH_CONVERT, args).status.success()) << name;
    }
    make_picture(m_folder / "slide.png", 32, 24, "0x808080");
    const fs::path output = m_folder / "scans.mp4";
    const RenderEvents events =
        render_to_end(m_driver, render_request({slideshow_shot({m_folder / "slide.png"}, 1.0),
                                                sequence_shot(frames, "f_", 4, "tif", 1, 3, 0)},
                                               25, 1, 32, 24, output));
    EXPECT_TRUE(events.stages.empty());
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload,
              "Couldn't use the frame \"f_0002.tif\": the app can't use JPEG-compressed TIFF "
              "pictures.");
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(Refusals, FrameNumbersThatSpanMoreTimeThanAVideoHolds) {
    struct Case {
        const char* first;
        const char* last;
        const char* message;
    } cases[] = {
        {"s_000000000000001.png", "s_100000000000000.png",
         "The frames \"s_000000000000001.png\" to \"s_100000000000000.png\" span more time than a "
         "video can hold: 100000000000000 frames, and a video holds at most 2147483647."},
        {"s_000000000000000001.png", "s_999999999999999999.png",
         "The frames \"s_000000000000000001.png\" to \"s_999999999999999999.png\" span more time "
         "than a video can hold: 999999999999999999 frames, and a video holds at most "
         "2147483647."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        const fs::path frames = m_folder / c.last;
        fs::create_directory(frames);
        make_pictures(
            {{frames / c.first, 32, 24, "0xFF0000"}, {frames / c.last, 32, 24, "0x0000FF"}});
        const json shot = scanned_shot(frames);
        const fs::path output = m_folder / "span.mp4";
        json request = render_request({}, 24, 1, 32, 24, output);
        request["cells"] = json{shot};
        const RenderEvents events = render_to_end(m_driver, request);
        // Said before anything is prepared or the encoder starts.
        EXPECT_TRUE(events.stages.empty());
        EXPECT_EQ(events.final_event, "render-error");
        EXPECT_EQ(events.final_payload, c.message);
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(output.string() + ".partial"));
    }
}

TEST_F(Refusals, ShotsThatAddUpToMoreThanAVideoHolds) {
    const fs::path picture = m_folder / "p.png";
    make_picture(picture, 32, 24, "0x808080");
    // Two slideshows of one picture held for 25 years each, at 30 frames a second.
    const SequenceInfo slideshow = slideshow_shot({picture}, 25.0 * 365 * 24 * 3600);
    const fs::path output = m_folder / "long.mp4";
    const RenderEvents events =
        render_to_end(m_driver, render_request({slideshow, slideshow}, 30, 1, 32, 24, output));
    EXPECT_TRUE(events.stages.empty());
    EXPECT_EQ(events.final_event, "render-error");
    EXPECT_EQ(events.final_payload, "The shots add up to 47304000000 frames, more time than a "
                                    "video can hold: a video holds at most 2147483647.");
}

TEST_F(Refusals, AFolderWhereThePartialFileWouldGo) {
    const fs::path frames = m_folder / "frames";
    fs::create_directory(frames);
    make_sequence(frames, "f_%04d.png", 1, 3, 32, 24, "0x2040C0");
    const SequenceInfo shot = sequence_shot(frames, "f_", 4, "png", 1, 3, 0);
    const fs::path output = m_folder / "clip.mp4";
    fs::create_directory(m_folder / "clip.mp4.partial");
    fs::create_directory(m_folder / "clip.mp4.2.partial");
    const RenderEvents events =
        render_to_end(m_driver, render_request({shot}, 25, 1, 32, 24, output));
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
    EXPECT_EQ(events.final_payload, output.string());
    EXPECT_EQ(probe(output).at("streams").at(0).at("nb_read_frames"), "3");
    // The folders are the person's own and stay as they were; the partial file is gone.
    EXPECT_TRUE(fs::is_empty(m_folder / "clip.mp4.partial"));
    EXPECT_TRUE(fs::is_empty(m_folder / "clip.mp4.2.partial"));
    EXPECT_FALSE(fs::exists(m_folder / "clip.mp4.3.partial"));
}

// Pictures the app cannot use, each made in place of a good one at `path`, and the reason given.
struct Unusable {
    const char* name;
    const char* ext;
    std::function<void(const fs::path&)> make;
    const char* reason;
};

void convert(const std::vector<std::string>& args) {
    const platform::CapturedRun made = run_program(REELSMITH_CONVERT, args);
    ASSERT_TRUE(made.status.success()) << made.err;
}

std::vector<Unusable> unusable_pictures() {
    return {
        {"jpeg_compressed_tiff", "tif",
         [](const fs::path& path) {
             convert({"-size", "32x24", "xc:#30A060", "-compress", "JPEG", path.string()});
         },
         "the app can't use JPEG-compressed TIFF pictures"},
        {"bigtiff", "tif",
         [](const fs::path& path) {
             convert({"-size", "32x24", "xc:#30A060", "TIFF64:" + path.string()});
         },
         "the app can't use BigTIFF pictures"},
        {"tiff_without_rows_per_strip", "tif",
         [](const fs::path& path) {
             std::ofstream(path, std::ios::binary) << tiff_without_rows_per_strip(32, 24);
         },
         "the app can't use TIFF pictures stored this way"},
        {"jpeg_marked_as_rgb", "jpg",
         [](const fs::path& path) {
             make_picture(path, 32, 24, "0x30A060");
             const std::string marked = marked_as_rgb_after_its_frame(read_bytes(path));
             std::ofstream(path, std::ios::binary) << marked;
         },
         "the app can't use JPEG pictures stored this way"},
        {"tga_with_wide_indices", "tga",
         [](const fs::path& path) {
             std::ofstream(path, std::ios::binary) << tga_with_wide_indices(32, 24);
         },
         "the app can't use TGA pictures stored this way"},
    };
}

TEST_F(Refusals, PicturesTheEncoderShowsWronglyAreRefusedByName) {
    for (const Unusable& u : unusable_pictures()) {
        SCOPED_TRACE(u.name);
        const std::string ext = u.ext;
        const fs::path dir = m_folder / u.name;
        fs::create_directory(dir);

        // The scan reads a sequence's first and last frames: a first frame refused there is
        // named at once, and the folder is taken for no shot.
        fs::create_directory(dir / "first");
        make_sequence(dir / "first", "f_%04d." + ext, 2, 2, 32, 24, "0x2040C0");
        u.make(dir / "first" / ("f_0001." + ext));
        const DriverReply scanned =
            m_driver.send("scan_sequence", {{"paths", {(dir / "first").string()}}});
        EXPECT_EQ(scanned.json.value("err", ""),
                  "Couldn't read f_0001." + ext + ": " + std::string(u.reason));

        // A frame between them is found by the render before the encoder starts, and named as
        // a frame.
        fs::create_directory(dir / "middle");
        make_sequence(dir / "middle", "f_%04d." + ext, 1, 5, 32, 24, "0x2040C0");
        u.make(dir / "middle" / ("f_0003." + ext));
        const json shot = scanned_shot(dir / "middle");
        const fs::path output = dir / "frames.mp4";
        json request = render_request({}, 25, 1, 32, 24, output);
        request["cells"] = json{shot};
        RenderEvents events = render_to_end(m_driver, request);
        EXPECT_TRUE(events.stages.empty());
        EXPECT_EQ(events.final_event, "render-error");
        EXPECT_EQ(events.final_payload,
                  "Couldn't use the frame \"f_0003." + ext + "\": " + std::string(u.reason) + ".");
        EXPECT_FALSE(fs::exists(output));

        // A slideshow's picture keeps being called a picture.
        const fs::path good = dir / ("a." + ext);
        const fs::path bad = dir / ("b." + ext);
        make_picture(good, 32, 24, "0x2040C0");
        u.make(bad);
        events = render_to_end(m_driver, render_request({slideshow_shot({good, bad}, 1.0)}, 25, 1,
                                                        32, 24, dir / "slides.mp4"));
        EXPECT_EQ(events.final_event, "render-error");
        EXPECT_EQ(events.final_payload,
                  "Couldn't use the picture \"b." + ext + "\":\n" + std::string(u.reason));
    }
}

} // namespace
} // namespace rs::test
