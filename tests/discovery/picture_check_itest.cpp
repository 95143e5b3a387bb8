// Whole pictures and damaged ones of every format a frame may have, made by the encoder and by
// ImageMagick and then cut or spoilt the ways files really get damaged.

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/picture_check.h"
#include "discovery/support/fixtures.h"
#include "discovery/support/media.h"

namespace rs::discovery {
namespace {

namespace fs = std::filesystem;

void cut_by(const fs::path& path, std::uintmax_t bytes) {
    fs::resize_file(path, fs::file_size(path) - bytes);
}

void cut_to_half(const fs::path& path) {
    fs::resize_file(path, fs::file_size(path) / 2);
}

// Flips the bits of one byte `from_end` bytes before the end.
void spoil_byte(const fs::path& path, std::uintmax_t from_end) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(fs::file_size(path) - from_end);
    file.seekg(at);
    char byte = 0;
    file.get(byte);
    file.seekp(at);
    file.put(static_cast<char>(~byte));
}

struct Case {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> make;
    std::function<void(const fs::path&)> damage;
    bool whole;
};

void noise(const fs::path& path) {
    test::encode({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", "-update", "1",
                  path.string()});
}

void magick_noise(const fs::path& path, std::vector<std::string> options) {
    std::vector<std::string> args{"-size", "160x120", "plasma:red-blue", "-seed", "7"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path.string());
    test::magick(args);
}

TEST(ReadWholePicture, TellsWholePicturesFromDamagedOnes) {
    const auto nothing = [](const fs::path&) {};
    const Case cases[] = {
        {"png", "a.png", noise, nothing, true},
        {"png cut to 100 bytes", "a.png", noise, [](const fs::path& p) { fs::resize_file(p, 100); },
         false},
        {"png without its end chunk", "a.png", noise, [](const fs::path& p) { cut_by(p, 12); },
         true},
        {"png with a wrong checksum", "a.png", noise, [](const fs::path& p) { spoil_byte(p, 13); },
         true},
        {"interlaced png cut in half", "a.png",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "PNG"});
         },
         cut_to_half, false},
        {"list script named like a png", "a.png",
         [](const fs::path& p) { std::ofstream(p) << "ffconcat version 1.0\nfile 'b.png'\n"; },
         nothing, false},
        {"jpeg", "a.jpg", noise, nothing, true},
        {"jpeg cut in half", "a.jpg", noise, cut_to_half, false},
        {"jpeg without its end marker", "a.jpg", noise, [](const fs::path& p) { cut_by(p, 2); },
         true},
        {"progressive jpeg", "a.jpg",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "Plane"});
         },
         nothing, true},
        {"progressive jpeg cut in half", "a.jpg",
         [](const fs::path& p) {
             magick_noise(p, {"-interlace", "Plane"});
         },
         cut_to_half, false},
        {"tiff", "a.tif", noise, nothing, true},
        {"tiff cut in half", "a.tif", noise, cut_to_half, false},
        {"tiled tiff", "a.tif",
         [](const fs::path& p) {
             magick_noise(p, {"-define", "tiff:tile-geometry=64x64"});
         },
         nothing, true},
        {"tiled tiff cut in half", "a.tif",
         [](const fs::path& p) {
             magick_noise(p, {"-define", "tiff:tile-geometry=64x64"});
         },
         cut_to_half, false},
        {"tga", "a.tga", [](const fs::path& p) { test::write_tga(p, 40, 30); }, nothing, true},
        {"tga one byte short", "a.tga", [](const fs::path& p) { test::write_tga(p, 40, 30); },
         [](const fs::path& p) { cut_by(p, 1); }, false},
        {"run-length tga", "a.tga",
         [](const fs::path& p) {
             magick_noise(p, {"-compress", "RLE"});
         },
         nothing, true},
        {"run-length tga cut in half", "a.tga",
         [](const fs::path& p) {
             magick_noise(p, {"-compress", "RLE"});
         },
         cut_to_half, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const fs::path picture = folder / c.file;
        c.make(picture);
        c.damage(picture);
        const Status checked = read_whole_picture(picture);
        EXPECT_EQ(checked.has_value(), c.whole) << (checked ? "" : checked.error());
        if (!checked) {
            EXPECT_EQ(checked.error(), "the picture data is cut short or damaged");
        }
    }
}

TEST(ReadWholePicture, RefusesWhatIsNoPictureFile) {
    test::TempFolder folder;
    fs::create_directory(folder / "folder.png");
    EXPECT_EQ(read_whole_picture(folder / "folder.png").error(), "not a regular file");
    EXPECT_EQ(read_whole_picture(folder / "missing.png").error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_picture(folder / "notes.txt").error(),
              "not a PNG, JPEG, TIFF or TGA file name");
}

} // namespace
} // namespace rs::discovery
