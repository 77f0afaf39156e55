#include "engine/cnf/live_query_limits.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tolvane::cnf {

namespace {
constexpr std::chrono::milliseconds kJudgementTimeout{250};
}  // namespace

std::size_t live_queries_per_session(std::optional<std::string_view> value) {
  if (!value || value->empty()) return kLiveQueriesPerSessionDefault;
  const char* begin = value->data();
  const char* end = begin + value->size();
  if (*begin < '0' || *begin > '9') return kLiveQueriesPerSessionDefault;  // no sign, no space
  std::size_t n = 0;
  auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end || n == 0) return kLiveQueriesPerSessionDefault;
  return n;
}

std::size_t live_queries_per_session() {
  const char* value = std::getenv(std::string(kLiveQueriesPerSessionVariable).c_str());
  return live_queries_per_session(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::chrono::milliseconds live_query_judgement_timeout() { return kJudgementTimeout; }

}  // namespace tolvane::cnf
