// Pictures stored turned or mirrored with an orientation tag, as phones and cameras write them,
// rendered by the real encoder through the command driver: a numbered sequence whose frames
// carry different orientations, and a slideshow, show every picture as it is meant to be seen,
// fitted like any picture of another shape.

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/driver_client.h"
#include "common/exif_block.h"
#include "common/temp_folder.h"
#include "render/support/media.h"
#include "render/support/render_run.h"

namespace fs = std::filesystem;

namespace rs::test {
namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;

using Rgb = std::array<int, 3>;
const Rgb RED = {255, 0, 0};
const Rgb GREEN = {0, 255, 0};
const Rgb GREY = {128, 128, 128};

void run(const char* program, const std::vector<std::string>& args) {
    platform::CapturedRun done = run_program(program, args);
    ASSERT_TRUE(done.status.success()) << program << ": " << done.err;
}

// The picture as it is meant to be seen: grey, with a red block in its top-left corner and a
// green one in its top-right corner; `scale` times 120 x 160 (or 160 x 120).
std::vector<std::string> meant_picture(bool portrait, int scale = 1) {
    const int w = (portrait ? 120 : 160) * scale;
    const int h = (portrait ? 160 : 120) * scale;
    return {"-size",
            std::to_string(w) + "x" + std::to_string(h),
            "xc:#808080",
            "-fill",
            "#FF0000",
            "-draw",
            "rectangle 0,0 " + std::to_string(w / 3) + "," + std::to_string(h / 3),
            "-fill",
            "#00FF00",
            "-draw",
            "rectangle " + std::to_string(w - w / 3) + ",0 " + std::to_string(w - 1) + "," +
                std::to_string(h / 3)};
}

// ImageMagick's operation that stores a meant picture so that the orientation shows it again.
const char* storing_operation(int orientation) {
    switch (orientation) {
    case 2:
        return "-flop";
    case 3:
        return "-rotate";
    case 4:
        return "-flip";
    case 5:
        return "-transpose";
    case 6:
        return "-rotate";
    case 7:
        return "-transverse";
    case 8:
        return "-rotate";
    default:
        return "";
    }
}

// How a JPEG's orientation is written: by exiftool (a SHORT, as cameras write it), or as a signed
// long, as some phones' software writes it.
enum class Tagged { Short, SignedLong };

// One phone picture: `meant` as it is meant to be seen, stored turned by its orientation, with
// the tag written by exiftool (JPEG) or ImageMagick (TIFF's own orientation field).
struct Phone {
    std::string name;
    int orientation;
    bool portrait; // the meant picture's shape
    int scale = 1;
    // How ImageMagick stores it besides: another colour space or chroma sampling, say.
    std::vector<std::string> storing = {};
};

void tag_as_signed_long(const fs::path& path, int orientation) {
    std::ifstream in(path, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string block =
        exif_block({{{orientation_entry(EXIF_SLONG, orientation, false)}}}, false);
    std::ofstream(path, std::ios::binary) << with_segments(jpeg, {app1_segment(block)});
}

void make_phone_pictures(const fs::path& dir, const std::vector<Phone>& pictures,
                         Tagged tagged = Tagged::Short) {
    std::map<int, std::vector<std::string>> by_orientation;
    for (const Phone& picture : pictures) {
        std::vector<std::string> args = meant_picture(picture.portrait, picture.scale);
        const std::string operation = storing_operation(picture.orientation);
        if (!operation.empty()) {
            args.push_back(operation);
            if (operation == "-rotate") {
                args.push_back(picture.orientation == 3   ? "180"
                               : picture.orientation == 6 ? "-90"
                                                          : "90");
            }
        }
        args.insert(args.end(), picture.storing.begin(), picture.storing.end());
        const fs::path path = dir / picture.name;
        const bool tiff = path.extension() == ".tif";
        if (tiff) {
            static const char* const TIFF_ORIENT[] = {
                "",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
                "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
            args.insert(args.end(), {"-orient", TIFF_ORIENT[picture.orientation]});
        }
        args.push_back(path.string());
        run(REELSMITH_CONVERT, args);
        if (tiff) {
            continue;
        }
        if (tagged == Tagged::SignedLong) {
            tag_as_signed_long(path, picture.orientation);
        } else {
            by_orientation[picture.orientation].push_back(path.string());
        }
    }
    for (auto& [orientation, paths] : by_orientation) {
        std::vector<std::string> args{"-q", "-overwrite_original", "-n",
                                      "-IFD0:Orientation=" + std::to_string(orientation)};
        args.insert(args.end(), paths.begin(), paths.end());
        run(REELSMITH_EXIFTOOL, args);
    }
}

// The meant picture, fitted into the output frame (stretched over it for 360° output): its red
// and green corners and its grey lower middle, where they must be.
void expect_meant(const RgbFrames& frames, std::size_t index, bool portrait,
                  bool stretched = false) {
    SCOPED_TRACE("output frame " + std::to_string(index + 1));
    const double fitted_width = portrait ? HEIGHT * 120.0 / 160.0 : HEIGHT * 160.0 / 120.0;
    const double shown_width = stretched ? WIDTH : fitted_width;
    const double left = (WIDTH - shown_width) / 2;
    const struct {
        const char* where;
        double x;
        double y;
        Rgb expected;
    } points[] = {{"top left", left + shown_width / 6, HEIGHT / 6.0, RED},
                  {"top right", left + shown_width * 5 / 6, HEIGHT / 6.0, GREEN},
                  {"bottom middle", left + shown_width / 2, HEIGHT * 5 / 6.0, GREY}};
    for (const auto& point : points) {
        const Rgb actual =
            frames.pixel(index, static_cast<int>(point.x), static_cast<int>(point.y));
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(actual[channel], point.expected[channel], 40)
                << point.where << ", channel " << channel;
        }
    }
}

struct OrientationCase {
    const char* name;
    const char* ext;
    std::vector<int> orientations; // of frames 1, 2, ...
    int missing;                   // a frame number removed from the folder, or 0
    bool spherical = false;
    Tagged tagged = Tagged::Short;
};

void PrintTo(const OrientationCase& c, std::ostream* out) {
    *out << c.name;
}

class TurnedFrames : public ::testing::TestWithParam<OrientationCase> {
protected:
    TempFolder m_folder;
    DriverClient m_driver;
};

// A phone's folder: the camera stores every photo in the sensor's landscape shape and tags how
// to turn it; those turned a quarter are meant to be seen upright (portrait).
TEST_P(TurnedFrames, EveryFrameShowsAsItIsMeantToBeSeen) {
    const OrientationCase& c = GetParam();
    const fs::path frames = m_folder / "DCIM";
    fs::create_directory(frames);
    std::vector<Phone> phone;
    const int count = static_cast<int>(c.orientations.size());
    for (int number = 1; number <= count; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.%s", number, c.ext);
        const int orientation = c.orientations[static_cast<std::size_t>(number - 1)];
        phone.push_back({name, orientation, orientation >= 5});
    }
    make_phone_pictures(frames, phone, c.tagged);
    if (c.missing != 0) {
        fs::remove(frames / phone[static_cast<std::size_t>(c.missing - 1)].name);
    }

    const fs::path output = m_folder / "phone.mp4";
    json request =
        render_request({sequence_shot(frames, "IMG_", 4, c.ext, 1,
                                      static_cast<std::uint64_t>(count), c.missing != 0 ? 1 : 0)},
                       1, 1, WIDTH, HEIGHT, output);
    request["spherical"] = c.spherical;
    const RenderEvents events = render_to_end(m_driver, request);
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();

    const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
    ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(count));
    for (int number = 1; number <= count; ++number) {
        const int shown = number == c.missing ? number - 1 : number;
        expect_meant(decoded, static_cast<std::size_t>(number - 1),
                     phone[static_cast<std::size_t>(shown - 1)].portrait, c.spherical);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TurnedFrames,
    ::testing::Values(
        // Mostly upright, with every other orientation among them.
        OrientationCase{"mixed", "jpg", {1, 6, 3, 8, 2, 1, 4, 5, 7, 1}, 0},
        // Mostly portrait, some others, and a frame missing.
        OrientationCase{"mostly_portrait_with_a_gap", "jpg", {6, 6, 1, 6, 8, 6, 3, 6, 6, 6}, 5},
        // All alike and portrait: no copies, only the final run's turn.
        OrientationCase{"all_portrait", "jpg", {6, 6, 6, 6}, 0},
        OrientationCase{"all_portrait_360", "jpg", {6, 6, 6, 6}, 0, true},
        OrientationCase{"mixed_360", "jpg", {1, 6, 3, 8, 6}, 0, true},
        // The first frame turned, the rest upright: the encoder's own turning would turn all.
        OrientationCase{"first_turned", "jpg", {8, 1, 1, 1}, 0},
        // The first frame's tag a signed long, which the encoder reads as well as a short one:
        // only the first frame is turned.
        OrientationCase{
            "first_turned_by_a_signed_long", "jpg", {6, 1, 1, 1, 1}, 0, false, Tagged::SignedLong},
        OrientationCase{"tiff", "tif", {1, 6, 8, 3, 1}, 0}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) {
        return std::string(info.param.name);
    });

// A phone's folder as it comes: photos of two sizes, one stored CMYK and one without chroma
// subsampling, in every common orientation, one deleted, rendered at the NTSC rate. Each class of
// frames is read apart and merged back in time order: every frame must stand in its place.
TEST(PhoneFolder, EveryFrameOfAnySizeAndFormStandsInItsPlace) {
    TempFolder folder;
    DriverClient driver;
    const fs::path frames = folder / "DCIM";
    fs::create_directory(frames);
    const std::vector<std::string> cmyk = {"-colorspace", "CMYK"};
    const std::vector<std::string> full_chroma = {"-sampling-factor", "1x1"};
    const std::vector<Phone> phone = {
        {"IMG_0001.jpg", 6, true},          {"IMG_0002.jpg", 1, false, 2},
        {"IMG_0003.jpg", 6, true, 2},       {"IMG_0004.jpg", 8, true, 1, cmyk},
        {"IMG_0005.jpg", 1, false},         {"IMG_0006.jpg", 3, false, 1, full_chroma},
        {"IMG_0007.jpg", 6, true, 1, cmyk}, {"IMG_0008.jpg", 1, false, 1, full_chroma},
        {"IMG_0009.jpg", 6, true, 3},       {"IMG_0010.jpg", 8, true},
        {"IMG_0011.jpg", 1, false},         {"IMG_0012.jpg", 6, true},
    };
    make_phone_pictures(frames, phone);
    fs::remove(frames / "IMG_0005.jpg");

    const fs::path output = folder / "phone.mp4";
    const RenderEvents events =
        render_to_end(driver, render_request({sequence_shot(frames, "IMG_", 4, "jpg", 1, 12, 1)},
                                             30000, 1001, WIDTH, HEIGHT, output));
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
    EXPECT_EQ(events.stages, std::vector<std::string>{"Making the video\u2026"});
    const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
    ASSERT_EQ(decoded.frames.size(), phone.size());
    for (std::size_t i = 0; i < phone.size(); ++i) {
        // The deleted frame shows the one before it, turned as that one is.
        expect_meant(decoded, i, phone[i == 4 ? 3 : i].portrait);
    }
}

TEST(TurnedSlideshow, EveryPictureShowsAsItIsMeantToBeSeen) {
    TempFolder folder;
    DriverClient driver;
    // Each format and orientation is read by a list of its own; "e.jpg" is a PNG picture under a
    // JPEG name, which its own decoder reads, beside the PNG and the upright JPEG.
    const std::vector<Phone> phone = {
        {"a.jpg", 6, true},  {"b.tif", 8, true},    {"c.jpg", 3, false},
        {"d.tif", 2, false}, {"e.png", 1, false},   {"f.png", 1, true},
        {"g.jpg", 1, false}, {"h.jpg", 6, true, 2}, {"i.tif", 8, true, 1, {"-depth", "16"}}};
    make_phone_pictures(folder.path(), phone);
    fs::rename(folder / "e.png", folder / "e.jpg");
    std::vector<fs::path> pictures;
    for (const Phone& picture : phone) {
        pictures.push_back(folder / (picture.name == "e.png" ? "e.jpg" : picture.name));
    }
    for (const bool spherical : {false, true}) {
        SCOPED_TRACE(spherical ? "360" : "fitted");
        const fs::path output = folder / (spherical ? "slides360.mp4" : "slides.mp4");
        json request = render_request({slideshow_shot(pictures, 1.0)}, 1, 1, WIDTH, HEIGHT, output);
        request["spherical"] = spherical;
        const RenderEvents events = render_to_end(driver, request);
        ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
        const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
        ASSERT_EQ(decoded.frames.size(), phone.size());
        for (std::size_t i = 0; i < phone.size(); ++i) {
            expect_meant(decoded, i, phone[i].portrait, spherical);
        }
    }
}

TEST(TurnedFramesDeepDown, AreReadThroughTheShortLink) {
    // Six folders of 200 letters: the frames' path is over 1,200 bytes long.
    TempFolder folder;
    DriverClient driver;
    fs::path deep = folder.path();
    for (char letter : std::string("abcdef")) {
        deep /= std::string(200, letter);
    }
    // The tools cannot write there: the frames are made nearby and moved in.
    fs::create_directories(deep.parent_path());
    fs::create_directory(folder / "made");
    const std::vector<Phone> phone = {
        {"IMG_0001.jpg", 1, false}, {"IMG_0002.jpg", 6, true}, {"IMG_0003.jpg", 8, true}};
    make_phone_pictures(folder / "made", phone);
    fs::rename(folder / "made", deep);
    const fs::path output = folder / "deep.mp4";
    const RenderEvents events =
        render_to_end(driver, render_request({sequence_shot(deep, "IMG_", 4, "jpg", 1, 3, 0)}, 1, 1,
                                             WIDTH, HEIGHT, output));
    ASSERT_EQ(events.final_event, "render-done") << events.final_payload.dump();
    const RgbFrames decoded = decoded_frames(output, WIDTH, HEIGHT);
    ASSERT_EQ(decoded.frames.size(), phone.size());
    for (std::size_t i = 0; i < phone.size(); ++i) {
        expect_meant(decoded, i, phone[i].portrait);
    }
}

} // namespace
} // namespace rs::test
