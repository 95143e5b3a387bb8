#pragma once

#include <string_view>

// The addresses the application names, fixed by the build (CMake cache variables
// REELSMITH_WEBSITE and REELSMITH_FEEDBACK) so every place that names them agrees.
#ifndef REELSMITH_WEBSITE
#error "REELSMITH_WEBSITE must be defined by the build"
#endif
#ifndef REELSMITH_FEEDBACK
#error "REELSMITH_FEEDBACK must be defined by the build"
#endif

#define WEBSITE_BASE REELSMITH_WEBSITE

namespace rs::context {

inline constexpr std::string_view WEBSITE = REELSMITH_WEBSITE;
inline constexpr std::string_view FEEDBACK = REELSMITH_FEEDBACK;

} // namespace rs::context
