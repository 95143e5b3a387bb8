#pragma once

#include <filesystem>

#include "app/records.h"
#include "app/render_state.h"
#include "base/app_handle.h"

namespace rs {

// Everything a render thread needs, handed over whole by start_render; the thread owns it until
// the render's final event. The application handle and the render state outlive every render.
struct RenderJob {
    AppHandle* app = nullptr;
    RenderState* state = nullptr;
    std::filesystem::path temp_folder;
    RenderOptions options;
    std::filesystem::path partial_path;
    std::filesystem::path output_path;
};

} // namespace rs
