/*
 * Reads each live-query bound afresh from its environment variable, through one shared rule that
 * puts a default in place of unusable text.
 */
#include "engine/cnf/live_query_limits.h"

#include "engine/cnf/environment.h"
#include "engine/cnf/environment_number.h"

namespace tolvane::cnf {

namespace {
constexpr std::chrono::milliseconds kJudgementTimeout{250};

std::size_t bound_from_environment(std::string_view variable, std::size_t fallback) {
  // The text returned is a temporary that lives until the end of this full expression, so the view
  // passed on stays valid during the call.
  return live_query_bound(environment_text(variable), fallback);
}
}  // namespace

std::size_t live_query_bound(std::optional<std::string_view> value, std::size_t fallback) {
  const std::optional<std::uint64_t> n = whole_number(value);
  // Zero parses as a number but still gives the fallback: with fallback 1000, "0" yields 1000 and
  // "1" yields 1.
  return n && *n >= 1 ? static_cast<std::size_t>(*n) : fallback;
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

std::size_t live_query_notifications_held() {
  return bound_from_environment(kNotificationsHeldVariable, kNotificationsHeldDefault);
}

std::chrono::milliseconds live_query_judgement_timeout() { return kJudgementTimeout; }

}  // namespace tolvane::cnf
