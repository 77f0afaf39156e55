// Response: what one statement of a query answers: how long it took, its value or error, and
// whether it was a LIVE or KILL statement. Also the two rewrites the executor applies to the
// responses it held back for a transaction block that is cancelled or that failed.
//
// Plain values with one owner; any thread.
#pragma once

#include <cstdint>

#include "engine/err/result.h"
#include "engine/rt/cancel.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

enum class QueryType : std::uint8_t {
  Other = 0,  // every statement but LIVE and KILL
  Live = 1,
  Kill = 2,
};

struct Response {
  sql::Duration time;  // on the monotonic clock, from the statement's start to its response
  Result<sql::Value> result;
  QueryType query_type = QueryType::Other;
};

// A monotonic-clock span as a response time (a negative span counts as zero).
sql::Duration response_time(rt::SteadyClock::duration elapsed);

// The response of a statement of a cancelled block: the same time, QueryCancelled, Other.
Response response_cancelled(Response response);

// The response of a statement of a block at its COMMIT. While the block has not failed
// (`block_failed` clear) the response is returned unchanged. Otherwise a value becomes
// QueryNotExecuted, or QueryNotExecutedDetail with the commit error's text when the commit failed;
// an error stays; both keep their time and become Other.
Response response_after_failed_block(bool block_failed, Response response, const EngineError* commit_error);

}  // namespace tolvane::dbs
