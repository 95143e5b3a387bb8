#pragma once

#include <vector>

namespace rs::test {

// Processes whose parent is `pid` (the driver's encoder runs).
std::vector<int> children_of(int pid);

} // namespace rs::test
