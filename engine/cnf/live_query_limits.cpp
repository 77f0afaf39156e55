#include "engine/cnf/live_query_limits.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tolvane::cnf {

namespace {
constexpr std::chrono::milliseconds kJudgementTimeout{250};

std::size_t bound_from_environment(std::string_view variable, std::size_t fallback) {
  const char* value = std::getenv(std::string(variable).c_str());
  return live_query_bound(value ? std::optional<std::string_view>(value) : std::nullopt, fallback);
}
}  // namespace

std::size_t live_query_bound(std::optional<std::string_view> value, std::size_t fallback) {
  if (!value || value->empty()) return fallback;
  const char* begin = value->data();
  const char* end = begin + value->size();
  if (*begin < '0' || *begin > '9') return fallback;  // no sign, no space
  std::size_t n = 0;
  auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end || n == 0) return fallback;
  return n;
}

std::size_t live_queries_per_session() {
  return bound_from_environment(kLiveQueriesPerSessionVariable, kLiveQueriesPerSessionDefault);
}

std::size_t live_queries_per_user() {
  return bound_from_environment(kLiveQueriesPerUserVariable, kLiveQueriesPerUserDefault);
}

std::size_t live_queries_per_node() {
  return bound_from_environment(kLiveQueriesPerNodeVariable, kLiveQueriesPerNodeDefault);
}

std::chrono::milliseconds live_query_judgement_timeout() { return kJudgementTimeout; }

}  // namespace tolvane::cnf
