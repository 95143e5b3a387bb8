#pragma once

#include <string_view>

// What the build fixes so every place that names it agrees: the version (the CMake project's
// VERSION) and the addresses the application names (the CMake cache variables REELSMITH_WEBSITE
// and REELSMITH_FEEDBACK).
#ifndef REELSMITH_VERSION
#error "REELSMITH_VERSION must be defined by the build"
#endif
#if !defined(REELSMITH_VERSION_MAJOR) || !defined(REELSMITH_VERSION_MINOR) ||                      \
    !defined(REELSMITH_VERSION_PATCH)
#error "REELSMITH_VERSION_MAJOR, _MINOR and _PATCH must be defined by the build"
#endif
#ifndef REELSMITH_WEBSITE
#error "REELSMITH_WEBSITE must be defined by the build"
#endif
#ifndef REELSMITH_FEEDBACK
#error "REELSMITH_FEEDBACK must be defined by the build"
#endif

namespace rs::context {

inline constexpr std::string_view VERSION = REELSMITH_VERSION;
inline constexpr unsigned VERSION_MAJOR = REELSMITH_VERSION_MAJOR;
inline constexpr unsigned VERSION_MINOR = REELSMITH_VERSION_MINOR;
inline constexpr unsigned VERSION_PATCH = REELSMITH_VERSION_PATCH;

inline constexpr std::string_view WEBSITE = REELSMITH_WEBSITE;
inline constexpr std::string_view FEEDBACK = REELSMITH_FEEDBACK;

} // namespace rs::context
