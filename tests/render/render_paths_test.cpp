/*
 * Tests partial_path_for, which derives the name a render writes to beside its output, and
 * render_temp_folder, which names the per-process scratch folder. The first group checks that
 * ".partial" is appended to the whole path, even when the path has no file name. The second checks
 * how a long name is cut so that the result fits a given name_max. The third checks the numbered
 * form for when something already stands at the plain partial name.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "render/render_paths.h"

namespace fs = std::filesystem;

namespace rs::render {
namespace {

TEST(PartialPath, SitsBesideTheOutput) {
    struct Case {
        const char* output;
        const char* partial;
    };
    // The suffix is appended to the full path text, so a trailing "/", ".." or "." keeps its place
    // and ".partial" becomes a new last component.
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

TEST(PartialPath, ALongNameIsCutSoThatThePartialNameFits) {
    // 243 'n' plus ".mp4" is 247 bytes, and adding ".partial" makes 255, which fits a name_max of
    // 255 exactly without a cut.
    const std::string name247(243, 'n');
    const std::string stem(250, 'v');
    // "é" is two bytes; a cut never splits it.
    const std::string accented = std::string(246, 'a') + "\xC3\xA9" + "bc.mp4";
    struct Case {
        std::string output;
        std::size_t name_max;
        std::string partial;
    } cases[] = {
        {"/v/" + name247 + ".mp4", 255, "/v/" + name247 + ".mp4.partial"},
        {"/v/" + stem + ".mp4", 255, "/v/" + stem.substr(0, 247) + ".partial"},
        {"/v/" + accented, 255, "/v/" + std::string(246, 'a') + ".partial"},
        {"/v/" + accented, 256, "/v/" + std::string(246, 'a') + "\xC3\xA9" + ".partial"},
        {"/v/clip.mp4", 12, "/v/clip.partial"},
        {"/v/clip.mp4", 4, "/v/.partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const fs::path partial = partial_path_for(c.output, c.name_max);
        EXPECT_EQ(partial.string(), c.partial);
        // With name_max 4 the result is still ".partial" (8 bytes), so the bound allows at least
        // 8.
        EXPECT_LE(partial.filename().string().size(), std::max<std::size_t>(c.name_max, 8));
    }
}

TEST(PartialPath, NumberedNamesForWhenAFolderStandsThere) {
    struct Case {
        std::string output;
        std::size_t name_max;
        unsigned number;
        std::string partial;
    } cases[] = {
        {"/v/clip.mp4", 255, 1, "/v/clip.mp4.partial"},
        {"/v/clip.mp4", 255, 2, "/v/clip.mp4.2.partial"},
        {"/v/clip.mp4", 255, 13, "/v/clip.mp4.13.partial"},
        {"/v/" + std::string(250, 'v') + ".mp4", 255, 2,
         "/v/" + std::string(245, 'v') + ".2.partial"},
        {"/", 255, 3, "/.3.partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partial);
        EXPECT_EQ(partial_path_for(c.output, c.name_max, c.number).string(), c.partial);
    }
}

TEST(RenderTempFolder, NamedWithTheProcessId) {
    const fs::path folder = render_temp_folder();
    // The parent is compared after lexically_normal, so any trailing separator in the system temp
    // path does not matter.
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path().lexically_normal());
    EXPECT_EQ(folder.filename().string(), "rlsmith-" + std::to_string(::getpid()) + "-render");
}

} // namespace
} // namespace rs::render
