#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/concat_list.h"
#include "render/early_end.h"
#include "render/picture_classes.h"
#include "render/prepared_inputs.h"
#include "render/render_job.h"

namespace rs::render {

// Writes one concat list for each class of shot `index`'s pictures, "pictures{index}-{class}.txt"
// in the render's temporary folder, and records them for the final run: each with its class's
// turn and the time its first picture starts. The shot lasts `end_tick` ticks; the class holding
// its last picture names that picture again at the end. A cancel while the lists are made ends
// the render.
std::optional<EarlyEnd> write_class_lists(RenderJob& job, std::size_t index,
                                          const std::vector<ShotPicture>& pictures,
                                          std::uint64_t end_tick, const ListClock& clock,
                                          PreparedInputs& prepared);

// Writes the gap list "gaps{index}.txt" of sequence shot `index`, naming its frames in `folder`
// (`present`: the frames that exist), and records it for the final run. A cancel while the list is
// made ends the render.
std::optional<EarlyEnd> write_gap_list(RenderJob& job, std::size_t index,
                                       const std::filesystem::path& folder,
                                       const std::vector<std::uint64_t>& present,
                                       const ListClock& clock, PreparedInputs& prepared);

} // namespace rs::render
