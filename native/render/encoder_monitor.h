#pragma once

#include <cstdint>
#include <filesystem>

#include "app/records.h"
#include "app/render_state.h"
#include "base/app_handle.h"
#include "platform/process.h"
#include "render/partial_file.h"

namespace rs {

// Follows the final encoder run to the end of the render: registers the process so a cancel can
// stop it, turns its progress into "render-progress" events, then removes the temporary folder,
// saves (or discards) the partial file and emits exactly one final event. Every end but a saved
// video removes the partial file. A run that wrote fewer frames than `total` is a failure even
// when the encoder reports success.
void monitor_encoder(AppHandle& app, RenderState& state, platform::ChildProcess encoder,
                     std::uint64_t total, PartialFile& partial,
                     const std::filesystem::path& output_path,
                     const std::filesystem::path& temp_folder, const RenderOptions& options);

} // namespace rs
