#include <string>

#include <gtest/gtest.h>

#include "discovery/output_naming.h"
#include "discovery/support/fixtures.h"

namespace rs::discovery {
namespace {

TEST(UniqueOutputPath, TrimsTheBaseAndFallsBackToVideo) {
    test::TempFolder dir;
    struct Case {
        std::string base;
        const char* file;
    } cases[] = {
        {"shot_", "shot.mp4"},         {"___", "video.mp4"},       {"", "video.mp4"},
        {"my clip - ", "my clip.mp4"}, {".hidden", ".hidden.mp4"}, {"_lead_", "_lead.mp4"},
        {"a.b.", "a.b.mp4"},           {"x\t", "x\t.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("base \"" + c.base + "\"");
        EXPECT_EQ(unique_output_path(dir.path(), c.base), dir / c.file);
    }
}

TEST(UniqueOutputPath, NumbersPastEveryTakenName) {
    test::TempFolder dir;
    EXPECT_EQ(unique_output_path(dir.path(), "shot"), dir / "shot.mp4");

    // A folder of that name counts as taken, as a file would.
    std::filesystem::create_directory(dir / "shot.mp4");
    EXPECT_EQ(unique_output_path(dir.path(), "shot"), dir / "shot (2).mp4");

    // The first free number wins even when a later one is taken.
    test::write_file(dir / "shot (3).mp4", "");
    EXPECT_EQ(unique_output_path(dir.path(), "shot"), dir / "shot (2).mp4");

    test::write_file(dir / "shot (2).mp4", "");
    EXPECT_EQ(unique_output_path(dir.path(), "shot"), dir / "shot (4).mp4");

    // A link to an existing entry is taken; a dangling one is not.
    std::filesystem::create_symlink(dir / "shot.mp4", dir / "clip.mp4");
    EXPECT_EQ(unique_output_path(dir.path(), "clip"), dir / "clip (2).mp4");
    std::filesystem::create_symlink(dir / "nowhere", dir / "gone.mp4");
    EXPECT_EQ(unique_output_path(dir.path(), "gone"), dir / "gone.mp4");

    // Nothing is reserved: asking twice gives the same answer.
    EXPECT_EQ(unique_output_path(dir.path(), "shot"), unique_output_path(dir.path(), "shot"));
}

TEST(SuggestOutput, AnswersTextForAnyFolder) {
    test::TempFolder dir;
    test::write_file(dir / "Trip.mp4", "");
    EXPECT_EQ(suggest_output(dir.path().string(), "Trip"), (dir / "Trip (2).mp4").string());
    EXPECT_EQ(suggest_output("/no/such/folder", "Trip_"), "/no/such/folder/Trip.mp4");
    EXPECT_EQ(suggest_output("/no/such/caf\xE9", "x"), "/no/such/caf\xEF\xBF\xBD/x.mp4");
}

} // namespace
} // namespace rs::discovery
