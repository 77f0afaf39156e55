// The bounds on live queries.
//
//   live queries per session   how many live queries one session (told by its id) may have open
//                              on a node at once: 1000 unless NIMBRA_LIVE_QUERIES_PER_SESSION
//                              says otherwise.
//   live queries per user      how many one user may have open on a node at once, over all its
//                              sessions (every anonymous session is one user): 5000 unless
//                              NIMBRA_LIVE_QUERIES_PER_USER says otherwise.
//   live queries per node      how many a node may have open at once for one group of users (a
//                              scope's record users, the system users of one level, the
//                              anonymous users), each group apart so that none fills another's
//                              room: 50000 unless NIMBRA_LIVE_QUERIES_PER_NODE says otherwise.
//                              A LIVE past any of them is refused. Each variable counts when it
//                              holds a whole number of at least 1, and is read at every LIVE, so
//                              a change takes effect at once.
//   notifications held         how many notifications of one live query wait unread for its
//                              reader: 100 unless NIMBRA_LIVE_QUERY_NOTIFICATIONS_HELD says
//                              otherwise (a whole number of at least 1, read when the live query's
//                              stream opens, and by each query for what it holds on their way).
//                              Past it the oldest waiting is dropped, and the reader's next read
//                              answers once that notifications were dropped. The same holds while
//                              a query runs: a writable transaction holds at most that many of one
//                              live query until it commits, and the query at most that many of
//                              what its transactions committed until it hands them on.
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
inline constexpr std::string_view kLiveQueriesPerUserVariable = "NIMBRA_LIVE_QUERIES_PER_USER";
inline constexpr std::size_t kLiveQueriesPerUserDefault = 5000;
inline constexpr std::string_view kLiveQueriesPerNodeVariable = "NIMBRA_LIVE_QUERIES_PER_NODE";
inline constexpr std::size_t kLiveQueriesPerNodeDefault = 50000;
inline constexpr std::string_view kNotificationsHeldVariable = "NIMBRA_LIVE_QUERY_NOTIFICATIONS_HELD";
inline constexpr std::size_t kNotificationsHeldDefault = 100;

// The reading rule, given a variable's text (nullopt when unset): digits only, at least 1;
// anything else gives `fallback`.
std::size_t live_query_bound(std::optional<std::string_view> value, std::size_t fallback);
// The bounds now in force.
std::size_t live_queries_per_session();
std::size_t live_queries_per_user();
std::size_t live_queries_per_node();
std::size_t live_query_notifications_held();

std::chrono::milliseconds live_query_judgement_timeout();

}  // namespace tolvane::cnf
