#pragma once

#include <functional>

namespace rs::render {

// Asked now and then during long walks; true ends the walk early.
using StopCheck = std::function<bool()>;

} // namespace rs::render
