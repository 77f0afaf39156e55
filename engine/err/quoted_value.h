// A value as an error text quotes it: its text, cut after kQuotedValueBytes (at a character
// boundary) and marked with "...", so that a huge value gives a short error. A text that fits is
// quoted as it is.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::err {

inline constexpr std::size_t kQuotedValueBytes = 256;

std::string quoted_value(std::string text);

}  // namespace tolvane::err
