#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/page_assets.h"
#include "context/permissions.h"

namespace rs::context {

// The application's only window.
struct WindowSettings {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title = "Reelsmith";
    int width = 560;
    int height = 880;
    int min_width = 480;
    int min_height = 700;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool file_drop = true;
};

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// What the local-file protocol may serve: every path.
struct AssetProtocol {
    bool enabled = true;
    std::vector<std::string> scope = {"**"};
};

// Facts of the built application that other code relies on.
struct Packaging {
    std::vector<std::string> icons;
    std::vector<std::string> external_programs;
    std::string page_folder;
};

// The fixed configuration the shell is started with. Built once, read-only afterwards.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageInfo package;
    WindowSettings window;
    std::string security_policy;
    AssetProtocol asset_protocol;
    bool global_script_interface = true;
    std::span<const Permission> permissions;
    PageAssets assets;
    // The window icon as PNG pictures of several sizes; empty when there is none, and the
    // shell then uses its own.
    std::vector<std::span<const unsigned char>> window_icon;
    std::string website;
    std::string feedback;
    Packaging packaging;
};

// Builds the context around the page files. Cannot fail: everything is fixed at build time.
AppContext build_app_context(PageAssets assets);

} // namespace rs::context
