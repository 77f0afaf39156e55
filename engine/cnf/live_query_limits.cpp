#include "engine/cnf/live_query_limits.h"

#include "engine/cnf/environment_number.h"

namespace tolvane::cnf {

namespace {
constexpr std::chrono::milliseconds kJudgementTimeout{250};
}  // namespace

std::size_t live_queries_per_session(std::optional<std::string_view> value) {
  const std::optional<std::uint64_t> n = whole_number(value);
  return n && *n >= 1 ? static_cast<std::size_t>(*n) : kLiveQueriesPerSessionDefault;
}

std::size_t live_queries_per_session() { return live_queries_per_session(environment_text(kLiveQueriesPerSessionVariable)); }

std::chrono::milliseconds live_query_judgement_timeout() { return kJudgementTimeout; }

}  // namespace tolvane::cnf
