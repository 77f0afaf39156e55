#include "engine/cnf/environment_number.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tolvane::cnf {

std::optional<std::uint64_t> whole_number(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (*begin < '0' || *begin > '9') return std::nullopt;  // no sign, no space
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

std::optional<std::string_view> environment_text(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace tolvane::cnf
