#pragma once

#include <string_view>

#include "records/records.h"

namespace rs::discovery {

// The one ordering of names: digit runs compare as numbers of any length, every other character
// by its full lower-case mapping. Returns <0, 0 or >0.
int natural_cmp(std::string_view a, std::string_view b);

// The text by which shots are ordered: a clip's file name, otherwise "{folder name} {prefix}".
std::string cell_sort_label(const records::SequenceInfo& cell);

} // namespace rs::discovery
