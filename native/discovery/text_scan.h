#pragma once

#include <optional>
#include <string_view>

namespace rs::discovery {

// Reads a whole text as a decimal floating-point number: an optional sign, digits with an
// optional fraction and exponent, or inf/infinity/nan. Anything else, white space included, does
// not read.
std::optional<double> read_decimal(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view text);

} // namespace rs::discovery
