/*
 * Checks the application context that build_app_context makes from the fixture page assets: its
 * identity, main window, packaging, window icon, and the security policy text it carries. Each
 * test builds its own context from a fresh PageAssets over the fixture table. The policy tests
 * also call security_policy_text and policy_with_script_hashes directly, so a wrong context can be
 * told apart from a wrong policy builder.
 */
#include <string>

#include <gtest/gtest.h>

#include "context/app_context.h"
#include "context/build_settings.h"
#include "context/security_policy.h"

namespace rs::context {
// Declared here so the tests can build PageAssets from the fixture table.
PageTable test_fixture_page_table();
}

using namespace rs::context;

namespace {

TEST(AppContext, IdentityWindowAndPackaging) {
    auto context = build_app_context(PageAssets(test_fixture_page_table()));
    EXPECT_EQ(context.product_name, "Reelsmith");
    EXPECT_EQ(context.version, "0.6.0");
    EXPECT_EQ(context.identifier, "app.reelsmith");
    EXPECT_EQ(context.package.description, "Drag an image sequence in, get an MP4 out.");
    EXPECT_EQ(context.package.package_name, "reelsmith");
    // The package names no authors, so the field is expected empty rather than absent.
    EXPECT_EQ(context.package.authors, "");
    EXPECT_EQ(context.package.version.major, 0u);
    EXPECT_EQ(context.package.version.minor, 6u);
    EXPECT_EQ(context.package.version.patch, 0u);

    const auto& window = context.window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Reelsmith");
    EXPECT_EQ(window.width, 560);
    EXPECT_EQ(window.height, 880);
    EXPECT_EQ(window.min_width, 480);
    EXPECT_EQ(window.min_height, 700);
    EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
    EXPECT_TRUE(window.file_drop && window.visible && window.focus && window.decorations);

    // The asset protocol may reach any path, and the one packaged external program is ffmpeg.
    EXPECT_EQ(context.asset_protocol.scope, std::vector<std::string>{"**"});
    EXPECT_EQ(context.packaging.external_programs, std::vector<std::string>{"binaries/ffmpeg"});
    EXPECT_EQ(context.website, std::string(WEBSITE));
    EXPECT_EQ(context.feedback, std::string(FEEDBACK));
    // /main.js must be answerable through the context's own assets, which shows the page table
    // reached the context.
    EXPECT_EQ(context.assets.get("/main.js").has_value(), true);
}

TEST(AppContext, WindowIconIsSixPngPictures) {
    auto context = build_app_context(PageAssets(test_fixture_page_table()));
    ASSERT_EQ(context.window_icon.size(), 6u);
    // The eight-byte signature every PNG file starts with.
    const std::string signature = "\x89PNG\r\n\x1a\n";
    for (auto picture : context.window_icon) {
        // More than 24 bytes, so the width read below from bytes 16 to 19 stays inside the
        // picture.
        ASSERT_GT(picture.size(), 24u);
        EXPECT_EQ(std::string(picture.begin(), picture.begin() + 8), signature);
    }
    // The width sits in the header: 16, 24, 32, 48, 64 and 256 pixels.
    std::vector<unsigned> widths;
    for (auto picture : context.window_icon) {
        // After the signature come the header chunk's length (bytes 8 to 11) and type (12 to 15),
        // then the width, most significant byte first; for 256 the bytes are 0, 0, 1, 0, giving 1
        // << 8.
        widths.push_back(picture[16] << 24 | picture[17] << 16 | picture[18] << 8 | picture[19]);
    }
    EXPECT_EQ(widths, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
}

TEST(SecurityPolicy, FourDirectivesInOrder) {
    EXPECT_EQ(security_policy_text("https://example.org"),
              "default-src 'self'; img-src 'self' asset: asset://localhost data:; "
              "style-src 'self' 'unsafe-inline'; connect-src ipc: ipc://localhost "
              "https://example.org");
    auto context = build_app_context(PageAssets(test_fixture_page_table()));
    // The built context carries the policy made for WEBSITE, not some other text.
    EXPECT_EQ(context.security_policy, security_policy_text(WEBSITE));
}

TEST(SecurityPolicy, ScriptHashesJoinSelfAsScriptSources) {
    EXPECT_EQ(policy_with_script_hashes("default-src 'self'", {"'sha256-a'", "'sha256-b'"}),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'");
    // With no hashes the policy comes back unchanged, with no empty script-src directive added.
    EXPECT_EQ(policy_with_script_hashes("default-src 'self'", {}), "default-src 'self'");
}

} // namespace
