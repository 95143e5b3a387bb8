#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_app.h"
#include "common/temp_folder.h"
#include "render/own_inputs.h"
#include "render/render_paths.h"
#include "render/render_start.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;
using rs::test::TempFolder;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a person drops: a clip, a slideshow of two pictures, frames 1 to 3 of a sequence (frame 9
// lies beside them, outside the shot), a clip whose name ends in ".partial", and a soundtrack;
// then links of both kinds to some of them.
class OwnInputs : public ::testing::Test {
protected:
    void SetUp() override {
        write(media / "src.mp4", "clip");
        write(media / "take.mp4.partial", "clip kept under an odd name");
        write(media / "pics" / "a.jpg", "picture a");
        write(media / "pics" / "b.jpg", "picture b");
        for (const char* frame :
             {"frame_0001.png", "frame_0002.png", "frame_0003.png", "frame_0009.png"}) {
            write(media / "frames" / frame, frame);
        }
        write(media / "song.wav", "sound");
        write(media / "other.mp4", "an earlier video");
        fs::create_directory_symlink(media.path(), media / "again");
        fs::create_symlink(media / "song.wav", media / "soft.mp4");
        fs::create_hard_link(media / "frames" / "frame_0002.png", media / "hard.mp4");

        SequenceInfo clip;
        clip.mode = ShotKind::Video;
        clip.dir = media.path().string();
        clip.files = {(media / "src.mp4").string()};
        SequenceInfo odd = clip;
        odd.files = {(media / "take.mp4.partial").string()};
        SequenceInfo slides;
        slides.mode = ShotKind::Slideshow;
        slides.dir = (media / "pics").string();
        slides.files = {(media / "pics" / "a.jpg").string(), (media / "pics" / "b.jpg").string()};
        SequenceInfo frames;
        frames.dir = (media / "frames").string();
        frames.prefix = "frame_";
        frames.pad = 4;
        frames.ext = "png";
        frames.start = 1;
        frames.end = 3;
        frames.count = 3;
        opts.cells = {clip, odd, slides, frames};
        opts.fps_num = 24;
        opts.fps_den = 1;
        opts.out_width = 64;
        opts.out_height = 48;
        opts.audio = (media / "song.wav").string();
    }

    std::optional<std::string> check(const std::string& output) {
        const fs::path path = media / output;
        opts.output = path.string();
        return output_among_inputs(opts, path, partial_path_for(path));
    }

    TempFolder media;
    RenderOptions opts;
};

const std::string SHOT = "that file is one of the files it is made from. Choose another name.";
const std::string SOUND = "that file is its soundtrack. Choose another name.";

TEST_F(OwnInputs, AnOutputThatIsAnInputWhateverItsSpellingIsRefused) {
    struct Case {
        const char* output;
        std::string text;
    } cases[] = {
        {"src.mp4", "The video can't be saved as \"src.mp4\": " + SHOT},
        {"frames/../src.mp4", "The video can't be saved as \"src.mp4\": " + SHOT},
        {"again/./src.mp4", "The video can't be saved as \"src.mp4\": " + SHOT},
        {"pics/b.jpg", "The video can't be saved as \"b.jpg\": " + SHOT},
        {"song.wav", "The video can't be saved as \"song.wav\": " + SOUND},
        // A link leads to the soundtrack, another name of the same file to a frame.
        {"soft.mp4", "The video can't be saved as \"soft.mp4\": " + SOUND},
        {"hard.mp4", "The video can't be saved as \"hard.mp4\": " + SHOT},
        {"frames/frame_0001.png", "The video can't be saved as \"frame_0001.png\": " + SHOT},
        {"again/frames/frame_0003.png", "The video can't be saved as \"frame_0003.png\": " + SHOT},
        // Creating the partial file would remove the clip of that name.
        {"take.mp4", "The video can't be saved as \"take.mp4\": it is written to "
                     "\"take.mp4.partial\" first, and that file is one of the files it is made "
                     "from. Choose another name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(check(c.output), c.text);
    }
}

TEST_F(OwnInputs, OtherFilesAndNewNamesAreNoInputs) {
    // A frame outside the shot's span, an earlier video, a name not taken yet, names that only
    // look like frames of the shot.
    write(media / "frames" / "frame_2.png", "not written as the shot's frames are");
    write(media / "frames" / "frame_0002.PNG", "another extension");
    for (const char* output : {"frames/frame_0009.png", "other.mp4", "new.mp4",
                               "frames/frame_2.png", "frames/frame_0002.PNG"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(check(output), std::nullopt);
    }
    // The same names are inputs of nothing once the shots that read them are gone.
    opts.cells.resize(1);
    opts.audio.reset();
    EXPECT_EQ(check("song.wav"), std::nullopt);
    EXPECT_EQ(check("hard.mp4"), std::nullopt);
}

// Refused by start_render before anything is written: no temporary folder, no partial file, the
// clip as it was, and the next start judged afresh.
TEST_F(OwnInputs, StartRenderRefusesBeforeWritingAnything) {
    opts.output = (media / "again" / "src.mp4").string();
    test::FakeApp app;
    RenderState state;
    Status started = start_render(app, state, opts);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "The video can't be saved as \"src.mp4\": " + SHOT);
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(app.events().empty());
    EXPECT_FALSE(fs::exists(render_temp_folder()));
    EXPECT_FALSE(fs::exists(media / "src.mp4.partial"));
    EXPECT_EQ(read(media / "src.mp4"), "clip");
}

} // namespace
} // namespace rs::render
