/*
 * Converts elapsed clock time to a statement's reported duration, and rewrites held-back
 * responses, which come in by value and go out with their time unchanged.
 */
#include "engine/dbs/response.h"

#include <chrono>
#include <utility>

namespace tolvane::dbs {

sql::Duration response_time(rt::SteadyClock::duration elapsed) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  if (ns <= 0) return {};
  // Only a positive count gets here; a negative one would wrap to centuries.
  const auto u = static_cast<std::uint64_t>(ns);
  // For 1'500'000'001 ns this gives 1 and 500'000'001; the remainder stays below a billion, so it
  // fits 32 bits.
  return sql::Duration{u / 1'000'000'000u, static_cast<std::uint32_t>(u % 1'000'000'000u)};
}

Response response_cancelled(Response response) {
  return Response{response.time, fail(err::QueryCancelled{}), QueryType::Other};
}

Response response_after_failed_block(bool block_failed, Response response, const EngineError* commit_error) {
  if (!block_failed) return response;
  if (response.result.has_value()) {
    if (commit_error == nullptr) {
      response.result = fail(err::QueryNotExecuted{});
    } else {
      response.result = fail(err::QueryNotExecutedDetail{commit_error->to_string()});
    }
  }
  response.query_type = QueryType::Other;
  return response;
}

}  // namespace tolvane::dbs
