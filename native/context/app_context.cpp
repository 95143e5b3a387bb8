#include "context/app_context.h"

#include "context/build_settings.h"
#include "context/security_policy.h"

namespace rs::context {

// Assembles the fixed configuration the shell starts with, mostly from literals and build-time
// constants: the version string and its three parts, the website and feedback addresses, a
// security policy derived from the website, the permission table and the stored window icons. Only
// the page assets come from the caller, and they are moved in.
AppContext build_app_context(PageAssets assets) {
    // The icons are a span of spans over build-written data, so window_icon copies only the span
    // handles, not the PNG bytes.
    auto icons = stored_icon_pictures();
    return AppContext{
        .product_name = "Reelsmith",
        .version = std::string(VERSION),
        .identifier = "app.reelsmith",
        .package =
            PackageInfo{
                .name = "Reelsmith",
                .version = {VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH},
                .authors = "",
                .description = "Drag an image sequence in, get an MP4 out.",
                .package_name = "reelsmith",
            },
        .window = WindowSettings{},
        .security_policy = security_policy_text(WEBSITE),
        .asset_protocol = AssetProtocol{},
        .global_script_interface = true,
        .permissions = permission_set(),
        .assets = std::move(assets),
        .window_icon = {icons.begin(), icons.end()},
        .website = std::string(WEBSITE),
        .feedback = std::string(FEEDBACK),
        .packaging =
            Packaging{
                .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"},
                .external_programs = {"binaries/ffmpeg"},
                .page_folder = "../src",
            },
    };
}

} // namespace rs::context
