// The bounds on live queries.
//
//   live queries per session   how many live queries one session may have open at once; LIVE
//                              past it is refused. 1000 unless the environment variable
//                              NIMBRA_LIVE_QUERIES_PER_SESSION holds a whole number of at least
//                              1 (read at every LIVE, so a change takes effect at once).
//   judgement timeout          how long the judging of one change for one live query (its
//                              permission, condition and output) may take before it is given
//                              up: 250 ms, a constant of the build. Every writer's change waits
//                              for the live queries it is judged for, so none may hold it long.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvane::cnf {

inline constexpr std::string_view kLiveQueriesPerSessionVariable = "NIMBRA_LIVE_QUERIES_PER_SESSION";
inline constexpr std::size_t kLiveQueriesPerSessionDefault = 1000;

// The reading rule, given the variable's text (nullopt when unset): digits only, at least 1;
// anything else gives the default.
std::size_t live_queries_per_session(std::optional<std::string_view> value);
// The bound now in force.
std::size_t live_queries_per_session();

std::chrono::milliseconds live_query_judgement_timeout();

}  // namespace tolvane::cnf
