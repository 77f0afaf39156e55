/*
 * Reads text as an unsigned 64-bit number, or rejects it whole.
 */
#include "engine/cnf/environment_number.h"

#include <charconv>
#include <string>

namespace tolvane::cnf {

std::optional<std::uint64_t> whole_number(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (*begin < '0' || *begin > '9') return std::nullopt;  // no sign, no space
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(begin, end, n);
  // Too large a number sets ec; trailing text leaves ptr short of end, as "5x" stops at the x.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

}  // namespace tolvane::cnf
