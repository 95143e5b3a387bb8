#pragma once

#include <filesystem>
#include <optional>

#include "base/app_handle.h"
#include "records/records.h"
#include "render/partial_file.h"
#include "render/render_state.h"

namespace rs::render {

// Everything a render thread needs, handed over whole by start_render; the thread owns it until
// the render's final event. The application handle and the render state outlive every render.
struct RenderJob {
    AppHandle* app = nullptr;
    RenderState* state = nullptr;
    std::filesystem::path temp_folder;
    records::RenderOptions options;
    std::filesystem::path partial_path;
    std::filesystem::path output_path;
    // The partial file once the render thread has made it, until the move onto the output lets go
    // of it; end_render removes a partial file still held, so every end but a saved video does.
    std::optional<PartialFile> partial;
};

} // namespace rs::render
