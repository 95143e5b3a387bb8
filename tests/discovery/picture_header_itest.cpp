// Picture headers against the real encoder: phone pictures stored turned with an orientation tag
// scan at the size they are seen at and preview upright; TIFF files of every layout are taken
// exactly when the encoder shows them right.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include "common/driver_client.h"
#include "common/exif_block.h"
#include "common/picture_bytes.h"
#include "discovery/picture_orientation.h"
#include "discovery/picture_size.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"
#include "platform/process.h"

namespace rs::discovery {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::DriverClient;
using test::TempFolder;

using Rgb = std::array<int, 3>;

// A picture decoded by the encoder as RGB bytes; empty when the encoder fails on it.
struct Decoded {
    // These are the pixel width and height the caller asked for. rgb holds width * height * 3
    // bytes, row by row, or is empty.
    int width = 0;
    int height = 0;
    std::string rgb;

    // Reads pixel (x, y) from offset (y * width + x) * 3, as unsigned bytes, so the values run
    // from 0 to 255. For example, (8, 10) in a 68-wide picture is at offset 2064. Callers check
    // that rgb is not empty first.
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};

// The encoder's picture as stored (its own turning off), laid over black as the render lays it.
Decoded decode(const fs::path& path, int width, int height) {
    // Runs the build's ffmpeg with -noautorotate, so any orientation tag is ignored. The first
    // frame is overlaid on a black canvas of the given size, and the result goes to standard
    // output as raw rgb24. Transparent parts therefore come out black.
    Result<platform::CapturedRun> run = platform::run_captured(
        test::build_tool("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-noautorotate", "-i", path.string(), "-frames:v",
         "1", "-filter_complex",
         "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
             "[b];[b][0:v]overlay=shortest=1:format=auto,format=rgb24",
         "-f", "rawvideo", "-"});
    Decoded decoded{width, height, {}};
    // Anything short of a successful run with exactly width * height * 3 bytes leaves rgb empty.
    // To callers, a failed decode and a picture of another size look the same.
    if (run && run->status.success() &&
        run->out.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        decoded.rgb = run->out;
    }
    return decoded;
}

// Reads the whole file as bytes. A file that can't be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// True when each channel is within tolerance of the expected value. For example, {200, 40, 40}
// against {255, 0, 0} with tolerance 48 fails on red (55) even though green (40) passes.
bool near(const Rgb& actual, const Rgb& expected, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(actual[c] - expected[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

// --- Phone pictures ---

void run(const char* program, const std::vector<std::string>& args) {
    // A short name for test::run_tool, used here for ImageMagick and exiftool.
    test::run_tool(program, args);
}

// How a JPEG's orientation is written: as exiftool writes it (a SHORT), or as a signed long, as
// some phones' software writes it.
enum class Tagged { Short, SignedLong };

// A 70 x 50 picture stored as the camera's sensor saw it, tagged to be turned a quarter
// clockwise (orientation 6): meant to be seen 50 x 70, with its red corner top left. The same
// picture as a TIFF carries the turn in TIFF's own orientation field.
void make_sideways(const fs::path& path, int orientation, Tagged tagged = Tagged::Short) {
    // Meant: 50 x 70, red block top left. Stored: turned back, so that the tag turns it upright.
    const char* back = orientation == 6 ? "-90" : "90";
    // Draws the upright 50 x 70 grey picture with a red block from (0, 0) to (16, 22), then
    // rotates it by back, which stores it 70 x 50. For orientation 6, which viewers undo with a
    // quarter turn clockwise, the picture is stored turned anticlockwise (-90). Orientation 8 is
    // the reverse.
    std::vector<std::string> args{"-size",   "50x70", "xc:#808080",          "-fill",
                                  "#FF0000", "-draw", "rectangle 0,0 16,22", "-rotate",
                                  back};
    // For a TIFF, ImageMagick's -orient writes TIFF's own orientation field. RightTop is
    // orientation 6 and LeftBottom is 8, and no EXIF step follows.
    const bool tiff = path.extension() == ".tif";
    if (tiff) {
        args.insert(args.end(), {"-orient", orientation == 6 ? "RightTop" : "LeftBottom"});
    }
    args.push_back(path.string());
    run(REELSMITH_CONVERT, args);
    if (tiff) {
        return;
    }
    // The signed-long form is built by hand: an EXIF block with one big-endian SLONG orientation
    // entry (the two false arguments), added to the JPEG as an APP1 segment.
    if (tagged == Tagged::SignedLong) {
        const std::string block = test::exif_block(
            {{{test::orientation_entry(test::EXIF_SLONG, orientation, false)}}}, false);
        test::write_file(path, test::with_segments(read_file(path), {test::app1_segment(block)}));
        return;
    }
    // Otherwise exiftool writes the tag. -n takes the number as it stands rather than a name, and
    // -overwrite_original leaves no backup copy beside the picture in the scanned folder.
    run(REELSMITH_EXIFTOOL, {"-q", "-overwrite_original", "-n",
                             "-IFD0:Orientation=" + std::to_string(orientation), path.string()});
}

TEST(TurnedPictures, ScanAtTheSizeTheyAreSeenAtAndPreviewUpright) {
    TempFolder folder;
    // Each group gets its own folder, so a dropped file's scan sees only its neighbours. The two
    // single pictures stand alone and are expected as slideshows. The numbered DCIM files form
    // sequences.
    fs::create_directories(folder / "one");
    fs::create_directories(folder / "signed");
    fs::create_directories(folder / "DCIM");
    make_sideways(folder / "one" / "photo.jpg", 6);
    make_sideways(folder / "signed" / "photo.jpg", 6, Tagged::SignedLong);
    make_sideways(folder / "DCIM" / "IMG_0001.jpg", 6);
    // IMG_0001 and IMG_0002 are stored turned opposite ways (6 and 8), and so are the two TIFFs.
    // Each sequence therefore holds frames with different stored pixels that are seen alike.
    make_sideways(folder / "DCIM" / "IMG_0002.jpg", 8);
    make_sideways(folder / "DCIM" / "IMG_0003.tif", 8);
    make_sideways(folder / "DCIM" / "IMG_0004.tif", 6);

    DriverClient driver;
    struct Case {
        const char* what;
        fs::path dropped;
        const char* mode;
    } cases[] = {
        {"one picture", folder / "one" / "photo.jpg", "slideshow"},
        {"one picture tagged by a signed long", folder / "signed" / "photo.jpg", "slideshow"},
        {"a phone's sequence", folder / "DCIM" / "IMG_0001.jpg", "sequence"},
        {"a TIFF sequence", folder / "DCIM" / "IMG_0003.tif", "sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping one file of a sequence scans the whole sequence. cells.at(0) throws if no cell
        // came back.
        test::DriverReply scan = driver.send("scan_sequence", {{"paths", {c.dropped.string()}}});
        ASSERT_TRUE(scan.ok()) << scan.line;
        const json& cell = scan.value().at("cells").at(0);
        EXPECT_EQ(cell.at("mode"), c.mode);
        // 50 x 70 is the size after the tag's quarter turn. The stored pixels are 70 x 50.
        EXPECT_EQ(cell.at("width"), 50);
        EXPECT_EQ(cell.at("height"), 70);
        // Both frames are seen at the same size, though stored in two turns.
        EXPECT_EQ(cell.at("sizeMismatch"), false);

        // The scanned cell is sent back as it came, and the reply is the thumbnail's path.
        test::DriverReply preview = driver.send("thumbnail", {{"cell", cell}});
        ASSERT_TRUE(preview.ok()) << preview.line;
        const fs::path thumbnail = preview.value().get<std::string>();
        Result<PictureSize> size = picture_size(thumbnail);
        ASSERT_TRUE(size) << size.error();
        // 68 x 96 keeps the 50 x 70 proportion: 68/50 = 1.36 and 96/70 ≈ 1.37.
        EXPECT_EQ(*size, (PictureSize{68, 96}));
        const Decoded decoded = decode(thumbnail, 68, 96);
        ASSERT_FALSE(decoded.rgb.empty());
        // (8, 10) lies inside the red block, which scales to about 23 x 31 at this size. (60, 10)
        // is top right and (8, 86) bottom left, both grey. A picture turned or mirrored the wrong
        // way moves red off at least one of these points.
        EXPECT_TRUE(near(decoded.at(8, 10), {255, 0, 0}, 48)) << "the red corner is not top left";
        EXPECT_TRUE(near(decoded.at(60, 10), {128, 128, 128}, 48));
        EXPECT_TRUE(near(decoded.at(8, 86), {128, 128, 128}, 48));
    }
    EXPECT_EQ(driver.finish(), 0);
}

// --- JPEG orientations in their other forms ---

// The picture as the encoder shows it, by its own turning or by the app's filters: RGB bytes.
std::string shown_rgb(const fs::path& path, bool own_turning, const std::string& filter) {
    // With own_turning, the encoder applies the orientation tag itself. Without it, the tag is
    // ignored and only filter turns the picture. The result is the first frame's raw rgb24 bytes,
    // at whatever size the turn gives, or empty on any failure.
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
    if (!own_turning) {
        args.emplace_back("-noautorotate");
    }
    args.insert(args.end(), {"-i", path.string(), "-frames:v", "1"});
    if (!filter.empty()) {
        args.insert(args.end(), {"-vf", filter});
    }
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    Result<platform::CapturedRun> run = platform::run_captured(test::build_tool("ffmpeg"), args);
    return run && run->status.success() ? run->out : std::string();
}

TEST(JpegOrientations, AreTakenExactlyAsTheEncoderTakesThem) {
    using namespace test;
    TempFolder folder;
    // No two of its eight orientations look alike: a red bar top left, a white one bottom right.
    const fs::path model = folder / "model.jpg";
    // The encoder draws the model: a 64 x 48 blue field with a red bar at the top left and a white
    // one at the bottom right. Each of the eight turns and flips therefore gives different bytes.
    encode({"-f", "lavfi", "-i",
            "color=c=0x2060C0:s=64x48,drawbox=x=0:y=0:w=24:h=10:color=red:t=fill,"
            "drawbox=x=52:y=30:w=12:h=18:color=white:t=fill",
            "-frames:v", "1", "-update", "1", model.string()});
    // Every case adds its segments to these same bytes, so only the EXIF data differs between
    // cases.
    const std::string jpeg = read_file(model);

    // Wraps the entries in a single directory of an EXIF block, little-endian unless told
    // otherwise, inside one APP1 segment.
    auto one = [](std::vector<ExifEntry> entries, bool little = true) {
        return app1_segment(exif_block({{std::move(entries)}}, little));
    };
    // Stores the orientation as an ASCII value whose count is the string's length, including a
    // trailing NUL when the string holds one.
    auto text = [](const std::string& value) {
        return ExifEntry{ORIENTATION_TAG, EXIF_ASCII, static_cast<std::uint32_t>(value.size()),
                         value};
    };
    // An ASCII entry with tag 0x010F and four bytes of text. It is used wherever a directory needs
    // an entry other than the orientation.
    const ExifEntry make{0x010F, EXIF_ASCII, 4, std::string("Cam\0", 4)};
    // Each case lists segments to add to the model. They cover the orientation in each value type
    // and in odd values (text, fractions, out of range, two values), in the directories the
    // pointers lead to, after entries with awkward values, and split over two EXIF segments. The
    // app's reading counts as right exactly when it turns the picture as the encoder does.
    struct Case {
        const char* name;
        std::vector<std::string> segments;
    } cases[] = {
        {"short", {one({orientation_entry(EXIF_SHORT, 6)})}},
        {"long", {one({orientation_entry(EXIF_LONG, 8)})}},
        {"signed long, big-endian", {one({orientation_entry(EXIF_SLONG, 6, false)}, false)}},
        {"byte", {one({orientation_entry(EXIF_BYTE, 3)})}},
        {"signed short", {one({orientation_entry(EXIF_SSHORT, 5)})}},
        {"undefined", {one({orientation_entry(EXIF_UNDEFINED, 7)})}},
        {"double", {one({{ORIENTATION_TAG, EXIF_DOUBLE, 1, exif_double(2.0, true)}})}},
        {"hexadecimal text", {one({text(std::string("0x8\0", 4))})}},
        {"text with a space after", {one({text(std::string("6 \0", 3))})}},
        {"a fraction",
         {one({{ORIENTATION_TAG, EXIF_RATIONAL, 1,
                exif_number(6, 4, true) + exif_number(1, 4, true)}})}},
        {"a float", {one({{ORIENTATION_TAG, EXIF_FLOAT, 1, std::string("\0\0\xC0\x40", 4)}})}},
        {"out of range", {one({orientation_entry(EXIF_SHORT, 9)})}},
        {"two shorts",
         {one({{ORIENTATION_TAG, EXIF_SHORT, 2,
                exif_number(6, 2, true) + exif_number(6, 2, true)}})}},
        {"two entries",
         {one({orientation_entry(EXIF_SHORT, 6), orientation_entry(EXIF_SHORT, 3)})}},
        {"the EXIF directory's after the first's",
         {app1_segment(exif_block(
             {{{orientation_entry(EXIF_SHORT, 6), {EXIF_POINTER_TAG, EXIF_LONG, 1, "", 1}}},
              {{orientation_entry(EXIF_SHORT, 3)}}}))}},
        {"in the GPS directory",
         {app1_segment(exif_block({{{make, {GPS_POINTER_TAG, EXIF_LONG, 1, "", 1}}},
                                   {{orientation_entry(EXIF_SHORT, 8)}}}))}},
        {"three levels down",
         {app1_segment(exif_block({{{make, {EXIF_POINTER_TAG, EXIF_LONG, 1, "", 1}}},
                                   {{{EXIF_POINTER_TAG, EXIF_LONG, 1, "", 2}}},
                                   {{{EXIF_POINTER_TAG, EXIF_LONG, 1, "", 3}}},
                                   {{orientation_entry(EXIF_SHORT, 6)}}}))}},
        {"in the thumbnail's directory",
         {app1_segment(exif_block({{{make}, 1}, {{orientation_entry(EXIF_SHORT, 6)}}}))}},
        {"after a value past the block's end",
         {one({{0x010E, EXIF_ASCII, 40, "", -1, 60000}, orientation_entry(EXIF_SHORT, 6)})}},
        {"after an entry without values",
         {one({{0x011A, EXIF_LONG, 0, ""}, orientation_entry(EXIF_SHORT, 6)})}},
        {"after a value at offset zero",
         {one({{0x010E, EXIF_ASCII, 40, "", -1, 0}, orientation_entry(EXIF_SHORT, 6)})}},
        {"far into the block",
         {app1_segment(exif_block({{{make, orientation_entry(EXIF_SHORT, 6)}}}, true, 30000))}},
        {"in a second EXIF segment", {one({make}), one({orientation_entry(EXIF_SLONG, 6)})}},
        {"replaced by a second EXIF segment",
         {one({orientation_entry(EXIF_SHORT, 6)}), one({orientation_entry(EXIF_SHORT, 3)})}},
        {"undone by a second EXIF segment",
         {one({orientation_entry(EXIF_SHORT, 6)}), one({orientation_entry(EXIF_SHORT, 1)})}},
        {"kept past a second EXIF segment without one",
         {one({orientation_entry(EXIF_SHORT, 6)}), one({make})}},
        {"behind another mark's padding",
         {app1_segment(exif_block({{{orientation_entry(EXIF_SHORT, 6)}}}), "ExifXY")}},
        {"behind a mark in small letters",
         {app1_segment(exif_block({{{orientation_entry(EXIF_SHORT, 6)}}}),
                       std::string_view("exif\0\0", 6))}},
    };
    // Counts the cases the encoder turns, whose bytes with its own turning differ from those
    // without.
    int turned = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / "photo.jpg";
        write_file(path, with_segments(jpeg, c.segments));
        // A header must be read for every case, even an odd or out-of-range tag. Only the
        // orientation it gives is compared.
        Result<PictureHeader> header = read_picture_header(path);
        ASSERT_TRUE(header) << header.error();
        const std::string by_encoder = shown_rgb(path, true, "");
        ASSERT_EQ(by_encoder.size(), std::size_t{64} * 48 * 3);
        // upright_filter turns the header's orientation into encoder filters. With the encoder's
        // own turning off, those filters must give exactly the bytes its own turning gives.
        EXPECT_EQ(shown_rgb(path, false, upright_filter(header->orientation)) == by_encoder, true)
            << "the app reads orientation " << int{header->orientation}
            << ", the encoder turns the picture otherwise";
        turned += by_encoder != shown_rgb(path, false, "") ? 1 : 0;
    }
    // Both kinds are present, so the comparison above means something.
    EXPECT_GE(turned, 12);
    // With 28 cases, the two bounds allow from 12 to 20 turned cases.
    EXPECT_GE(static_cast<int>(std::size(cases)) - turned, 8);
}

// --- JPEG colours: RGB or YCbCr ---

// A 32 x 32 JPEG of one colour, written by libjpeg with the components stored as RGB or as YCbCr,
// named as given, sampled as given, with or without a JFIF marker, and with an Adobe marker of
// the given colour transform (none when negative) before or after the frame header.
struct JpegVariant {
    // names are the component ids written in the frame header. sampling holds the horizontal and
    // vertical factors of each component in turn, so {2, 2, 1, 1, 1, 1} samples the first
    // component twice as densely both ways.
    const char* name;
    J_COLOR_SPACE stored = JCS_YCbCr;
    std::array<int, 3> names = {1, 2, 3};
    bool jfif = false;
    int adobe_transform = -1;
    bool adobe_after_frame = false;
    std::array<int, 6> sampling = {1, 1, 1, 1, 1, 1};
    // What the encoder makes of it, and whether the app takes it.
    bool encoder_shows_right = true;
    // A variant that is taken must also be shown right by the encoder, which the loop checks for
    // each one.
    bool taken = true;
};

// Every pixel is written with this colour as RGB input, whatever colour space stores it.
constexpr Rgb JPEG_COLOUR = {200, 40, 40};

// Builds the JPEG in memory with libjpeg, then splices in an Adobe APP14 segment by hand when the
// variant asks for one.
void write_jpeg_variant(const fs::path& path, const JpegVariant& v) {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // jpeg_std_error installs libjpeg's default handler, which ends the program on a fatal error
    // instead of returning.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // libjpeg allocates the output buffer. bytes and size are set once compression finishes, and
    // the buffer is released with free below.
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = 32;
    info.image_height = 32;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults must come first, because it resets the later settings. jpeg_set_colorspace
    // then picks how the components are stored, with libjpeg converting the RGB input, and also
    // sets its own marker flags and component ids. The lines after overwrite those, so only the
    // variant decides them.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, v.stored);
    info.write_JFIF_header = v.jfif ? TRUE : FALSE;
    info.write_Adobe_marker = FALSE;
    // Ids and sampling factors are set per component after the colour space, because
    // jpeg_set_colorspace resets comp_info.
    for (int i = 0; i < 3; ++i) {
        info.comp_info[i].component_id = v.names[static_cast<std::size_t>(i)];
        info.comp_info[i].h_samp_factor = v.sampling[static_cast<std::size_t>(2 * i)];
        info.comp_info[i].v_samp_factor = v.sampling[static_cast<std::size_t>(2 * i + 1)];
    }
    // TRUE writes all tables, so the file stands alone.
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    // One row of 32 pixels of 200, 40, 40, written once for each of the 32 rows.
    for (int x = 0; x < 32; ++x) {
        row.insert(row.end(), {JSAMPLE{200}, JSAMPLE{40}, JSAMPLE{40}});
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    // The APP14 segment is the 15 fixed bytes of marker, length and Adobe header, then the
    // variant's transform byte. That makes 16 bytes: a length field of 14 plus the 2-byte marker.
    if (v.adobe_transform >= 0) {
        const std::string adobe = std::string("\xFF\xEE\x00\x0E"
                                              "Adobe\x00\x64\x00\x00\x00\x00",
                                              15) +
                                  static_cast<char>(v.adobe_transform);
        // The frame header is found by its SOF0 marker. When placed after the frame, `at` is the
        // marker's position plus 2 plus its big-endian segment length, the first byte past the
        // segment.
        const std::size_t frame = jpeg.find("\xFF\xC0");
        const std::size_t at = v.adobe_after_frame
                                   ? frame + 2 +
                                         (static_cast<unsigned char>(jpeg[frame + 2]) << 8 |
                                          static_cast<unsigned char>(jpeg[frame + 3]))
                                   : frame;
        jpeg.insert(at, adobe);
    }
    test::write_file(path, jpeg);
}

// The colour of the picture's middle as libjpeg decodes it, as viewers show the picture.
Rgb viewers_colour(const fs::path& path) {
    // Decodes with libjpeg and asks for RGB, so libjpeg's own reading of the markers and ids
    // decides the colours. The pixel at column 16 is kept when output_scanline reaches 16, which
    // is zero-based row 15.
    const std::string bytes = read_file(path);
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // One row of output_width * 3 bytes, reused for every scanline.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * 3);
    Rgb middle{};
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        if (info.output_scanline == 16) {
            middle = {row[16 * 3], row[16 * 3 + 1], row[16 * 3 + 2]};
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return middle;
}

TEST(JpegLayouts, RgbPicturesAreTakenOnlyWhenTheEncoderShowsTheirColoursRight) {
    // Component ids equal to the character codes of R, G and B.
    constexpr std::array<int, 3> RGB_NAMES = {'R', 'G', 'B'};
    // Starts from the defaults (stored YCbCr, ids 1, 2, 3, no markers) and applies one change.
    auto variant = [](const char* name, const std::function<void(JpegVariant&)>& change) {
        JpegVariant v{name};
        change(v);
        return v;
    };
    const std::vector<JpegVariant> variants = {
        variant("ordinary YCbCr",
                [](JpegVariant& v) {
                    v.jfif = true;
                    v.sampling = {2, 2, 1, 1, 1, 1};
                }),
        variant("YCbCr with Photoshop's Adobe marker",
                [](JpegVariant& v) {
                    v.adobe_transform = 1;
                    v.sampling = {2, 2, 1, 1, 1, 1};
                }),
        variant("RGB as libjpeg writes it",
                [&](JpegVariant& v) {
                    v.stored = JCS_RGB;
                    v.names = RGB_NAMES;
                    v.adobe_transform = 0;
                }),
        variant("RGB named R, G, B without markers",
                [&](JpegVariant& v) {
                    v.stored = JCS_RGB;
                    v.names = RGB_NAMES;
                }),
        variant("RGB named R, G, B, marked after its frame header",
                [&](JpegVariant& v) {
                    v.stored = JCS_RGB;
                    v.names = RGB_NAMES;
                    v.adobe_transform = 0;
                    v.adobe_after_frame = true;
                }),
        variant("RGB named 1, 2, 3, marked after its frame header",
                [](JpegVariant& v) {
                    v.stored = JCS_RGB;
                    v.adobe_transform = 0;
                    v.adobe_after_frame = true;
                    v.encoder_shows_right = false;
                    v.taken = false;
                }),
        variant("RGB with its red sampled finer",
                [&](JpegVariant& v) {
                    v.stored = JCS_RGB;
                    v.names = RGB_NAMES;
                    v.adobe_transform = 0;
                    v.sampling = {2, 2, 1, 1, 1, 1};
                    v.encoder_shows_right = false;
                    v.taken = false;
                }),
        // Shown right, but refused with the other RGB pictures not named R, G and B: the app
        // does not tell where the marker stands.
        variant("RGB named 1, 2, 3, marked before its frame header",
                [](JpegVariant& v) {
                    v.stored = JCS_RGB;
                    v.adobe_transform = 0;
                    v.taken = false;
                }),
        variant("YCbCr named R, G, B with a JFIF marker",
                [&](JpegVariant& v) {
                    v.names = RGB_NAMES;
                    v.jfif = true;
                    v.encoder_shows_right = false;
                    v.taken = false;
                }),
        variant("YCbCr named R, G, B, marked as YCbCr",
                [&](JpegVariant& v) {
                    v.names = RGB_NAMES;
                    v.adobe_transform = 1;
                    v.encoder_shows_right = false;
                    v.taken = false;
                }),
        variant("YCbCr with a JFIF marker, marked as RGB",
                [](JpegVariant& v) {
                    v.jfif = true;
                    v.adobe_transform = 0;
                    v.encoder_shows_right = false;
                    v.taken = false;
                }),
    };
    TempFolder folder;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const JpegVariant& v = variants[i];
        SCOPED_TRACE(v.name);
        const fs::path path = folder / (std::to_string(i) + ".jpg");
        write_jpeg_variant(path, v);
        // libjpeg, decoding as viewers do, must first see the colour within 8. Every variant is
        // then a valid file of that colour, and only the encoder and the app are judged.
        EXPECT_TRUE(near(viewers_colour(path), JPEG_COLOUR, 8)) << "the variant is made wrongly";
        const Decoded decoded = decode(path, 32, 32);
        ASSERT_FALSE(decoded.rgb.empty());
        // The encoder's verdict is whether the middle pixel comes within 24 of the colour.
        EXPECT_EQ(near(decoded.at(16, 16), JPEG_COLOUR, 24), v.encoder_shows_right);
        Result<PictureSize> size = picture_size(path);
        EXPECT_EQ(static_cast<bool>(size), v.taken);
        if (!size) {
            EXPECT_EQ(size.error(), "the app can't use JPEG pictures stored this way");
        }
        // The rule the table keeps: the app never takes a picture the encoder shows wrongly. The
        // converse need not hold, as the 1, 2, 3 variant marked before its frame shows.
        EXPECT_TRUE(!size || v.encoder_shows_right) << "taken, but the encoder shows it wrongly";
    }
}

// --- TIFF layouts ---

// A 32 x 32 TIFF whose quadrants are red, green, blue and white (grey layouts: four greys),
// each shaded from left to right so that pixels in a wrong place or order show, written sample
// by sample in the layout under test.
struct TiffVariant {
    // The fields are libtiff tag values. mode is the TIFFOpen mode: "w" for classic TIFF, "w8" for
    // BigTIFF.
    const char* name;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t samples = 3;
    std::uint16_t bits = 8;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t predictor = 1;
    bool tiled = false;
    const char* mode = "w";
    // Without the tag, the picture is one strip.
    bool rows_per_strip = true;
};

// Width and height of every variant in pixels, so each quadrant is 16 x 16.
constexpr int SIDE = 32;

// Declared ahead because meant_colour, defined first, uses it.
bool is_grey(const TiffVariant& v);

// The colour a pixel is meant to have, before it is stored in the variant's samples.
Rgb meant_colour(const TiffVariant& v, int x, int y) {
    // Quadrant 0 is top left, 1 top right, 2 bottom left and 3 bottom right. For example, (20, 5)
    // gives 0 + 1 = 1.
    const int quadrant = (y < SIDE / 2 ? 0 : 2) + (x < SIDE / 2 ? 0 : 1);
    const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Palette pictures hold only the four quadrant colours, so they carry no shading.
    if (v.photometric == PHOTOMETRIC_PALETTE) {
        return colours[quadrant];
    }
    // shade runs from 0.4 at a quadrant's left to 1.0 at its right. Column 15 or 31 gives 0.4 +
    // 0.6 * 15 / 15 = 1.0, and column 8 gives 0.72.
    const double shade = 0.4 + 0.6 * (x % (SIDE / 2)) / (SIDE / 2 - 1.0);
    if (is_grey(v)) {
        const double levels[] = {0.25, 0.5, 0.75, 1.0};
        // What the stored sample can hold of that grey.
        const double top = static_cast<double>((std::uint64_t{1} << std::min<int>(v.bits, 16)) - 1);
        // The grey is first rounded to the levels the sample can hold. For a 1-bit grey, top is 1,
        // so 0.25 * 0.72 = 0.18 rounds to 0, black. The min caps the depth at 16 bits, so the
        // 32-bit float grey uses 65535.
        const double grey = std::round(levels[quadrant] * shade * top) / top;
        const int value = static_cast<int>(std::lround(grey * 255));
        return {value, value, value};
    }
    // Colour layouts scale each channel of the quadrant's colour by shade. For example, red at
    // shade 0.72 gives {184, 0, 0}.
    const Rgb& base = colours[quadrant];
    return {static_cast<int>(std::lround(base[0] * shade)),
            static_cast<int>(std::lround(base[1] * shade)),
            static_cast<int>(std::lround(base[2] * shade))};
}

bool is_grey(const TiffVariant& v) {
    return v.photometric == PHOTOMETRIC_MINISBLACK || v.photometric == PHOTOMETRIC_MINISWHITE;
}

// The samples of one pixel, each from 0 to 1.
std::vector<double> samples_of(const TiffVariant& v, const Rgb& rgb) {
    // Grey layouts use only red, since the meant greys have equal channels, and white-is-zero
    // inverts it. Palette stores the quadrant index scaled so that put_sample's rounding gives it
    // back: index 2 at 2 bits is 2/3 * 3 = 2. CMYK is the inverse of RGB with no black. YCbCr uses
    // full-range formulas with chroma centred on 0.5. Lab puts red first and 0.5 in the other two
    // samples.
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    std::vector<double> samples;
    switch (v.photometric) {
    case PHOTOMETRIC_MINISBLACK:
        samples = {r};
        break;
    case PHOTOMETRIC_MINISWHITE:
        samples = {1.0 - r};
        break;
    case PHOTOMETRIC_PALETTE: {
        const int quadrant = rgb == Rgb{255, 0, 0}   ? 0
                             : rgb == Rgb{0, 255, 0} ? 1
                             : rgb == Rgb{0, 0, 255} ? 2
                                                     : 3;
        samples = {quadrant / ((1 << v.bits) - 1.0)};
        break;
    }
    case PHOTOMETRIC_SEPARATED:
        samples = {1.0 - r, 1.0 - g, 1.0 - b, 0.0};
        break;
    case PHOTOMETRIC_YCBCR:
        samples = {0.299 * r + 0.587 * g + 0.114 * b, 0.5 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                   0.5 + 0.5 * r - 0.418688 * g - 0.081312 * b};
        break;
    case PHOTOMETRIC_CIELAB:
        samples = {r, 0.5, 0.5};
        break;
    default:
        samples = {r, g, b};
        break;
    }
    // Samples beyond the layout's own are filled with 1.0, fully opaque. For example, RGBA gets
    // {r, g, b, 1.0} and CMYK with alpha gets {c, m, y, 0, 1.0}.
    while (samples.size() < v.samples) {
        samples.push_back(1.0); // opaque
    }
    return samples;
}

// Packs samples of `bits` each, most significant bit first, as TIFF stores them.
void put_sample(std::vector<unsigned char>& row, std::size_t& bit, double value,
                const TiffVariant& v) {
    // Float samples are copied in the machine's byte order as 4-byte values when bits is 32, and
    // as 8-byte values otherwise.
    if (v.sample_format == SAMPLEFORMAT_IEEEFP) {
        if (v.bits == 32) {
            float f = static_cast<float>(value);
            row.resize(bit / 8 + 4);
            std::memcpy(&row[bit / 8], &f, 4);
        } else {
            row.resize(bit / 8 + 8);
            std::memcpy(&row[bit / 8], &value, 8);
        }
        bit += v.bits;
        return;
    }
    // Integer samples are rounded into 0 to 2^bits - 1. For example, 0.72 at 12 bits gives
    // lround(0.72 * 4095) = 2948.
    const std::uint64_t top = (std::uint64_t{1} << v.bits) - 1;
    const auto number = static_cast<std::uint64_t>(std::lround(value * static_cast<double>(top)));
    if (v.bits == 16) {
        // In the machine's order, as libtiff writes it.
        row.resize(bit / 8 + 2);
        const auto word = static_cast<std::uint16_t>(number);
        std::memcpy(&row[bit / 8], &word, 2);
        bit += 16;
        return;
    }
    if (v.bits == 32) {
        row.resize(bit / 8 + 4);
        const auto word = static_cast<std::uint32_t>(number);
        std::memcpy(&row[bit / 8], &word, 4);
        bit += 32;
        return;
    }
    // Other widths, 12 bits included, are packed bit by bit from the top, and bytes are added as
    // the bit position needs them. 2-bit values 1 and then 3 fill the first byte as 0111 0000,
    // which is 0x70. Two 12-bit samples share three bytes.
    for (int i = v.bits - 1; i >= 0; --i) {
        if (row.size() <= bit / 8) {
            row.push_back(0);
        }
        if ((number >> i) & 1) {
            row[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
        }
        ++bit;
    }
}

// The bytes of one row (or, planar, of one sample's row) of the picture.
std::vector<unsigned char> row_of(const TiffVariant& v, int y, int only_sample) {
    // With only_sample negative, every sample of every pixel is packed in turn. Otherwise only
    // that sample is packed, giving one plane's row. A 32-pixel row is 4 bytes at 1 bit and 48
    // bytes at 12 bits.
    std::vector<unsigned char> row;
    std::size_t bit = 0;
    for (int x = 0; x < SIDE; ++x) {
        const std::vector<double> samples = samples_of(v, meant_colour(v, x, y));
        for (int s = 0; s < v.samples; ++s) {
            if (only_sample < 0 || s == only_sample) {
                put_sample(row, bit, samples[static_cast<std::size_t>(s)], v);
            }
        }
    }
    return row;
}

// Returns false when libtiff lacks the codec, can't open the file, or fails any row or tile write.
bool write_variant(const fs::path& path, const TiffVariant& v) {
    if (!TIFFIsCODECConfigured(v.compression)) {
        return false;
    }
    TIFF* tiff = TIFFOpen(path.c_str(), v.mode);
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, SIDE);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, SIDE);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, v.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, v.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, v.sample_format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, v.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, v.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, v.compression);
    if (v.predictor != 1) {
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, v.predictor);
    }
    if (v.compression == COMPRESSION_JPEG && v.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // Uncompressed YCbCr is marked as not subsampled (1, 1), matching row_of, which writes all
    // three samples for every pixel.
    if (v.photometric == PHOTOMETRIC_YCBCR && v.compression != COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    }
    // One extra sample is marked as unassociated alpha: grey plus one, RGB plus one, or CMYK plus
    // one.
    const bool with_alpha = (is_grey(v) && v.samples == 2) ||
                            (v.photometric == PHOTOMETRIC_RGB && v.samples == 4) ||
                            (v.photometric == PHOTOMETRIC_SEPARATED && v.samples == 5);
    if (with_alpha) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (v.photometric == PHOTOMETRIC_PALETTE) {
        // The colour map has 2^bits entries per channel. All are black except the first four,
        // which hold the quadrant colours scaled to 16 bits (255 * 257 = 65535).
        const std::vector<std::uint16_t> map(std::size_t{1} << v.bits, 0);
        std::vector<std::uint16_t> red = map;
        std::vector<std::uint16_t> green = map;
        std::vector<std::uint16_t> blue = map;
        const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (std::size_t i = 0; i < 4 && i < map.size(); ++i) {
            red[i] = static_cast<std::uint16_t>(colours[i][0] * 257);
            green[i] = static_cast<std::uint16_t>(colours[i][1] * 257);
            blue[i] = static_cast<std::uint16_t>(colours[i][2] * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Planar layouts write each sample's plane separately, so the loops below run once per sample.
    // Contiguous layouts run them once.
    const int planes = v.planar == PLANARCONFIG_SEPARATE ? v.samples : 1;
    bool written = true;
    if (v.tiled) {
        // 16 x 16 tiles make four per plane, each cut from 16 rows. pixel is the bytes per pixel
        // in a row, 3 for 8-bit RGB, so the tile at x 16 starts at byte 48.
        constexpr int TILE = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, TILE);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, TILE);
        for (int plane = 0; plane < planes; ++plane) {
            for (int ty = 0; ty < SIDE; ty += TILE) {
                for (int tx = 0; tx < SIDE; tx += TILE) {
                    std::vector<unsigned char> tile;
                    for (int y = ty; y < ty + TILE; ++y) {
                        std::vector<unsigned char> row = row_of(v, y, planes > 1 ? plane : -1);
                        const std::size_t pixel = row.size() / SIDE;
                        tile.insert(tile.end(),
                                    row.begin() + static_cast<std::ptrdiff_t>(pixel * tx),
                                    row.begin() + static_cast<std::ptrdiff_t>(pixel * (tx + TILE)));
                    }
                    // `written &&` stops calling libtiff after the first failed write, and the
                    // flag records whether every write succeeded.
                    written =
                        written && TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(tx),
                                                 static_cast<std::uint32_t>(ty), 0,
                                                 static_cast<std::uint16_t>(plane)) >= 0;
                }
            }
        }
    } else {
        // Strips are 8 rows, four per picture. When the tag is to be dropped, one 32-row strip is
        // written instead, and the tag's entry is removed once the file is closed.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, v.rows_per_strip ? 8 : SIDE);
        for (int plane = 0; plane < planes; ++plane) {
            for (int y = 0; y < SIDE; ++y) {
                std::vector<unsigned char> row = row_of(v, y, planes > 1 ? plane : -1);
                // Rows go to TIFFWriteScanline in order within each plane, as libtiff needs for
                // compressed strips.
                written =
                    written && TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y),
                                                 static_cast<std::uint16_t>(plane)) >= 0;
            }
        }
    }
    // The file must be closed before its bytes are read back and rewritten.
    TIFFClose(tiff);
    if (!v.rows_per_strip) {
        test::write_file(
            path, test::without_first_directory_entry(read_file(path), TIFFTAG_ROWSPERSTRIP));
    }
    return written;
}

TEST(TiffLayouts, AreTakenExactlyWhenTheEncoderShowsThemRight) {
    // Null handlers keep libtiff from printing errors and warnings. Failures show through
    // write_variant's result instead.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // grey gives a one-sample, black-is-zero layout of the given depth. with applies one change to
    // a copy.
    auto grey = [](const char* name, std::uint16_t bits) {
        TiffVariant v{name};
        v.photometric = PHOTOMETRIC_MINISBLACK;
        v.samples = 1;
        v.bits = bits;
        return v;
    };
    auto with = [](TiffVariant v, const std::function<void(TiffVariant&)>& change) {
        change(v);
        return v;
    };
    const std::vector<TiffVariant> variants = {
        TiffVariant{"rgb8"},
        with(TiffVariant{"rgb8_lzw_predictor"},
             [](TiffVariant& v) {
                 v.compression = COMPRESSION_LZW;
                 v.predictor = 2;
             }),
        with(TiffVariant{"rgb8_deflate"},
             [](TiffVariant& v) { v.compression = COMPRESSION_ADOBE_DEFLATE; }),
        with(TiffVariant{"rgb8_packbits"},
             [](TiffVariant& v) { v.compression = COMPRESSION_PACKBITS; }),
        with(TiffVariant{"rgb8_lzma"}, [](TiffVariant& v) { v.compression = COMPRESSION_LZMA; }),
        with(TiffVariant{"rgb8_zstd"}, [](TiffVariant& v) { v.compression = COMPRESSION_ZSTD; }),
        with(TiffVariant{"rgb8_jpeg"}, [](TiffVariant& v) { v.compression = COMPRESSION_JPEG; }),
        with(TiffVariant{"rgb8_tiled"}, [](TiffVariant& v) { v.tiled = true; }),
        with(TiffVariant{"rgb8_planar"}, [](TiffVariant& v) { v.planar = PLANARCONFIG_SEPARATE; }),
        with(TiffVariant{"rgb16"}, [](TiffVariant& v) { v.bits = 16; }),
        with(TiffVariant{"rgb16_planar_deflate_predictor"},
             [](TiffVariant& v) {
                 v.bits = 16;
                 v.planar = PLANARCONFIG_SEPARATE;
                 v.compression = COMPRESSION_ADOBE_DEFLATE;
                 v.predictor = 2;
             }),
        with(TiffVariant{"rgb32"}, [](TiffVariant& v) { v.bits = 32; }),
        with(TiffVariant{"rgb_float32"},
             [](TiffVariant& v) {
                 v.bits = 32;
                 v.sample_format = SAMPLEFORMAT_IEEEFP;
             }),
        with(TiffVariant{"rgb_float64"},
             [](TiffVariant& v) {
                 v.bits = 64;
                 v.sample_format = SAMPLEFORMAT_IEEEFP;
             }),
        with(TiffVariant{"rgba8"}, [](TiffVariant& v) { v.samples = 4; }),
        with(TiffVariant{"rgba16_planar"},
             [](TiffVariant& v) {
                 v.samples = 4;
                 v.bits = 16;
                 v.planar = PLANARCONFIG_SEPARATE;
             }),
        with(TiffVariant{"bigtiff"}, [](TiffVariant& v) { v.mode = "w8"; }),
        grey("grey1", 1),
        with(grey("grey1_g4", 1), [](TiffVariant& v) { v.compression = COMPRESSION_CCITTFAX4; }),
        with(grey("grey1_g3", 1), [](TiffVariant& v) { v.compression = COMPRESSION_CCITTFAX3; }),
        grey("grey2", 2),
        grey("grey4", 4),
        grey("grey8", 8),
        grey("grey12", 12),
        with(grey("grey12_deflate", 12),
             [](TiffVariant& v) { v.compression = COMPRESSION_ADOBE_DEFLATE; }),
        grey("grey16", 16),
        with(grey("grey8_white_is_zero", 8),
             [](TiffVariant& v) { v.photometric = PHOTOMETRIC_MINISWHITE; }),
        with(grey("grey8_planar", 8), [](TiffVariant& v) { v.planar = PLANARCONFIG_SEPARATE; }),
        with(grey("grey_alpha8", 8), [](TiffVariant& v) { v.samples = 2; }),
        with(grey("grey_alpha16", 16), [](TiffVariant& v) { v.samples = 2; }),
        with(grey("grey_float32", 32),
             [](TiffVariant& v) { v.sample_format = SAMPLEFORMAT_IEEEFP; }),
        with(TiffVariant{"palette2"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_PALETTE;
                 v.samples = 1;
                 v.bits = 2;
             }),
        with(TiffVariant{"palette8"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_PALETTE;
                 v.samples = 1;
             }),
        with(TiffVariant{"cmyk8"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_SEPARATED;
                 v.samples = 4;
             }),
        with(TiffVariant{"cmyk_alpha8"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_SEPARATED;
                 v.samples = 5;
             }),
        with(TiffVariant{"cmyk16"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_SEPARATED;
                 v.samples = 4;
                 v.bits = 16;
             }),
        with(TiffVariant{"cmyk8_planar"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_SEPARATED;
                 v.samples = 4;
                 v.planar = PLANARCONFIG_SEPARATE;
             }),
        with(TiffVariant{"ycbcr8"}, [](TiffVariant& v) { v.photometric = PHOTOMETRIC_YCBCR; }),
        with(TiffVariant{"rgb8_one_strip_unsized"},
             [](TiffVariant& v) { v.rows_per_strip = false; }),
        with(TiffVariant{"rgb8_lzw_one_strip_unsized"},
             [](TiffVariant& v) {
                 v.rows_per_strip = false;
                 v.compression = COMPRESSION_LZW;
             }),
        with(TiffVariant{"rgba8_one_strip_unsized"},
             [](TiffVariant& v) {
                 v.samples = 4;
                 v.rows_per_strip = false;
             }),
        with(TiffVariant{"rgb8_planar_one_strip_unsized"},
             [](TiffVariant& v) {
                 v.planar = PLANARCONFIG_SEPARATE;
                 v.rows_per_strip = false;
             }),
        with(grey("grey8_one_strip_unsized", 8), [](TiffVariant& v) { v.rows_per_strip = false; }),
        with(TiffVariant{"palette8_one_strip_unsized"},
             [](TiffVariant& v) {
                 v.photometric = PHOTOMETRIC_PALETTE;
                 v.samples = 1;
                 v.rows_per_strip = false;
             }),
        with(TiffVariant{"lab8"}, [](TiffVariant& v) { v.photometric = PHOTOMETRIC_CIELAB; }),
    };

    TempFolder folder;
    std::vector<fs::path> written;
    for (const TiffVariant& v : variants) {
        const fs::path path = folder / (std::string(v.name) + ".tif");
        // A layout libtiff can't write fails the test but is still listed, so the indexes stay
        // matched to the variants.
        if (!write_variant(path, v)) {
            ADD_FAILURE() << v.name << ": libtiff could not write this layout";
        }
        written.push_back(path);
    }
    // Each layout is decoded by a run of its own: in one run for all, an input the encoder
    // cannot decode may end the run before the others are written.
    for (std::size_t i = 0; i < written.size(); ++i) {
        // run->status is not checked here. A failed decode shows up later as an .rgba file of the
        // wrong size, or none.
        ASSERT_TRUE(platform::run_captured(test::build_tool("ffmpeg"),
                                           {"-hide_banner", "-loglevel", "error", "-noautorotate",
                                            "-i", written[i].string(), "-frames:v", "1", "-f",
                                            "rawvideo", "-pix_fmt", "rgba",
                                            (folder / (std::to_string(i) + ".rgba")).string()}));
    }

    int taken = 0;
    int refused = 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const TiffVariant& v = variants[i];
        SCOPED_TRACE(v.name);
        const std::string rgba = read_file(folder / (std::to_string(i) + ".rgba"));
        // Counts as right only if exactly 32 * 32 * 4 = 4096 bytes came out and every sampled
        // pixel matches.
        bool shown_right = rgba.size() == std::size_t{SIDE} * SIDE * 4;
        // Samples rows 2, 7, ..., 27 and columns 0, 3, ..., 30, which reach all four quadrants and
        // span each quadrant's shading.
        for (int y = 2; y < SIDE && shown_right; y += 5) {
            for (int x = 0; x < SIDE && shown_right; x += 3) {
                // Laid over black, as the render lays pictures.
                const std::size_t at = (static_cast<std::size_t>(y) * SIDE + x) * 4;
                // Each channel is scaled by alpha, as over black. For example, red 255 with alpha
                // 128 becomes 128.
                const int alpha = static_cast<unsigned char>(rgba[at + 3]);
                Rgb shown{};
                for (int c = 0; c < 3; ++c) {
                    shown[c] = static_cast<unsigned char>(rgba[at + c]) * alpha / 255;
                }
                // A tolerance of 24 per channel allows for lossy layouts and for rounding of the
                // shades.
                shown_right = near(shown, meant_colour(v, x, y), 24);
            }
        }
        // The app's verdict must match the encoder's exactly: taken if and only if shown right,
        // and at 32 x 32 when taken.
        Result<PictureSize> size = picture_size(written[i]);
        EXPECT_EQ(static_cast<bool>(size), shown_right)
            << (size ? "taken, but the encoder shows it wrongly or not at all"
                     : "refused (" + size.error() + "), but the encoder shows it right");
        if (size) {
            EXPECT_EQ(*size, (PictureSize{SIDE, SIDE}));
        }
        (size ? taken : refused) += 1;
    }
    // Both kinds are present, so the comparison above means something.
    EXPECT_GE(taken, 20);
    // With 45 variants, the two bounds allow from 20 to 35 taken.
    EXPECT_GE(refused, 10);
}

} // namespace
} // namespace rs::discovery
