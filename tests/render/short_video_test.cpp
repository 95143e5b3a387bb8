/*
 * Unit-checks the three helpers behind the short-video error: pulling a file name out of encoder
 * error text, wording the message, and walking sequence cells for the first frame that cannot be
 * read as a picture. The first two are checked on plain strings. The walk is checked against TGA
 * files written into a temporary folder, with a stop callback that either never or always asks to
 * stop.
 */
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "render/short_video.h"

using rs::records::RenderOptions;
using rs::records::SequenceInfo;
using rs::records::ShotKind;

namespace fs = std::filesystem;

namespace rs::render {
namespace {

// Each case pairs a piece of encoder error text with the file name expected from it, or nothing;
// the name comes back as a base name, with its folder dropped.
TEST(NamedUnreadableFile, TheFirstFileTheEncoderCouldNotOpen) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> file;
    };
    // The two "both" cases swap the order of the gap list's line and the numbered reader's line,
    // so the result follows position in the text, not which reader wrote it. A quoted name holding
    // an apostrophe and a folder holding a space show the name is not cut at the first quote or
    // space.
    const Case cases[] = {
        {"nothing", "", std::nullopt},
        {"other errors", "[png @ 0x1] Invalid PNG signature 0x676172.\n", std::nullopt},
        {"gap list",
         "[concat @ 0x5] Impossible to open '/tmp/a b/it's_0020.png'\n[in#0/concat @ 0x6] Error "
         "during demuxing: Invalid data found when processing input\n",
         "it's_0020.png"},
        {"gap list, plain", "[concat @ 0x5] Impossible to open '/f/render_0020.png'\n",
         "render_0020.png"},
        {"numbered reader", "[image2 @ 0x7] Could not open file : /f/shot_0007.png\nmore\n",
         "shot_0007.png"},
        {"numbered reader at the end", "[image2 @ 0x7] Could not open file : /f/x 1.png",
         "x 1.png"},
        {"both, the earlier wins",
         "Could not open file : /f/a_1.png\nImpossible to open '/f/b_2.png'\n", "a_1.png"},
        {"both, the earlier wins again",
         "Impossible to open '/f/b_2.png'\nCould not open file : /f/a_1.png\n", "b_2.png"},
        {"no name after the words", "Impossible to open ''\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(named_unreadable_file(c.text), c.file);
    }
}

// With a name, the encoder text is ignored. Without one, the generic sentence is followed by the
// encoder text trimmed of surrounding blank lines; whitespace-only text adds nothing, and a
// 900-character text is cut to its first 500.
TEST(ShortVideoMessage, NamesThePictureOrQuotesTheEncoder) {
    EXPECT_EQ(short_video_message(23, 48, "render_0020.png", "ignored"),
              "The video has 23 of 48 frames: the picture \"render_0020.png\" could not be read.");
    EXPECT_EQ(short_video_message(0, 1, std::nullopt, "  \n"),
              "The video has 0 of 1 frames: a picture or clip could not be read to its end.");
    EXPECT_EQ(short_video_message(95, 120, std::nullopt,
                                  "\n[mov @ 0x1] stream 0, offset 0x30: "
                                  "partial file\n"),
              "The video has 95 of 120 frames: a picture or clip could not be read to its end.\n"
              "[mov @ 0x1] stream 0, offset 0x30: partial file");
    const std::string long_text(900, 'e');
    EXPECT_EQ(short_video_message(1, 2, std::nullopt, long_text),
              "The video has 1 of 2 frames: a picture or clip could not be read to its end.\n" +
                  std::string(500, 'e'));
}

class FirstUnreadableFrame : public ::testing::Test {
protected:
    // A TGA header is all the picture reader looks at.
    void picture(const std::string& name) {
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0};
        std::ofstream(m_folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // Builds a numbered f_NN.tga sequence cell in the fixture folder; a nonzero missing count
    // makes the walk hold over absent numbers instead of stopping at them.
    SequenceInfo sequence(std::uint64_t start, std::uint64_t end, std::uint64_t missing) const {
        SequenceInfo cell;
        cell.mode = ShotKind::Sequence;
        cell.dir = m_folder.path().string();
        cell.prefix = "f_";
        cell.pad = 2;
        cell.ext = "tga";
        cell.start = start;
        cell.end = end;
        cell.missing = missing;
        return cell;
    }
    // Walks the cells with a stop callback that never asks to stop.
    static std::optional<std::string> first_of(std::vector<SequenceInfo> cells) {
        RenderOptions options;
        options.cells = std::move(cells);
        return first_unreadable_frame(options, [] { return false; });
    }

    test::TempFolder m_folder;
};

TEST_F(FirstUnreadableFrame, StopsAtTheFirstFrameThatIsNoPicture) {
    for (const char* name : {"f_01.tga", "f_02.tga", "f_04.tga", "f_06.tga"}) {
        picture(name);
    }
    // f_05 holds text that is no picture and f_07 is empty, while f_03 is never written.
    std::ofstream(m_folder / "f_05.tga") << "no picture";
    std::ofstream(m_folder / "f_07.tga").close();

    // Read through its numbers, frame 3 is missing; read through a gap list, missing frames
    // are held and the first unreadable one is frame 5.
    EXPECT_EQ(first_of({sequence(1, 7, 0)}), "f_03.tga");
    EXPECT_EQ(first_of({sequence(1, 7, 1)}), "f_05.tga");
    // Starting at 6 passes the gap and the bad f_05, so the empty f_07 is the first one found; 1
    // to 2 holds only good pictures and gives nothing.
    EXPECT_EQ(first_of({sequence(6, 7, 0)}), "f_07.tga");
    EXPECT_EQ(first_of({sequence(1, 2, 0)}), std::nullopt);

    // Clips and slideshows are not walked; later sequences are.
    SequenceInfo clip;
    clip.mode = ShotKind::Video;
    clip.files = {(m_folder / "f_05.tga").string()};
    SequenceInfo slideshow = clip;
    slideshow.mode = ShotKind::Slideshow;
    // The clip and the slideshow point straight at the bad f_05 yet are skipped, the good 1 to 2
    // sequence passes, and the 4 to 7 sequence read through a gap list reaches f_05.
    EXPECT_EQ(first_of({clip, slideshow, sequence(1, 2, 0), sequence(4, 7, 1)}), "f_05.tga");
}

// f_01 is empty, so a walk that went on would name it; a callback that asks to stop at once must
// give nothing instead.
TEST_F(FirstUnreadableFrame, AStopRequestEndsTheWalkWithoutAName) {
    std::ofstream(m_folder / "f_01.tga").close();
    RenderOptions options;
    options.cells = {sequence(1, 9, 0), sequence(1, 9, 3)};
    EXPECT_EQ(first_unreadable_frame(options, [] { return true; }), std::nullopt);
}

} // namespace
} // namespace rs::render
