// ASCII digit runs for the fixed-width number fields of the date-time grammars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Between `min` and `max` digits "0".."9": fewer than `min` is a recoverable Plain at the input;
// more than `max` are left in the rest.
Outcome<std::string_view> digit_run(Input in, std::size_t min, std::size_t max);

// Exactly `n` digits read as an unsigned 32-bit number within [lower, upper]. A number that does not
// convert is a recoverable BadInteger, one outside the range a recoverable IntegerOutOfRange with
// both bounds included; both carry the digits.
Outcome<std::uint32_t> bounded_digits(Input in, std::size_t n, std::uint32_t lower, std::uint32_t upper);

}  // namespace tolvane::syn
