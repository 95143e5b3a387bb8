#include "render/render_paths.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace rs {
namespace {

TEST(PartialPath, SitsBesideTheOutput)
{
    struct Case {
        const char* output;
        const char* partial;
    };
    const Case cases[] = {
        {"/videos/Trip.mp4", "/videos/Trip.mp4.partial"},
        {"/videos/clip", "/videos/clip.partial"},
        {"relative/clip.mp4", "relative/clip.mp4.partial"},
        {"clip.mp4", "clip.mp4.partial"},
        {"/videos/back\\slash.mp4", "/videos/back\\slash.mp4.partial"},
        // No file name: ".partial" becomes the last component.
        {"/", "/.partial"},
        {"", ".partial"},
        {"/videos/..", "/videos/../.partial"},
        {"/videos/.", "/videos/./.partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(partial_path_for(c.output).string(), c.partial);
    }
}

TEST(RenderTempFolder, NamedWithTheProcessId)
{
    const fs::path folder = render_temp_folder();
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path().lexically_normal());
    EXPECT_EQ(folder.filename().string(), "rlsmith-" + std::to_string(::getpid()) + "-render");
}

} // namespace
} // namespace rs
