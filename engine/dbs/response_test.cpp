/*
 * Checks the two response rewrites and the time conversion against exact results, error texts
 * included. Two helpers build a success and a failure with different nonzero times, so a rewrite
 * that reset the time would show. The cancellation test loops over both kinds, while the
 * failed-block test walks a table of inputs with their expected text and type.
 */
#include "engine/dbs/response.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tolvane::dbs {
namespace engine_dbs_response_test {

using sql::Value;

Response ok(QueryType type = QueryType::Other) { return Response{{1, 5}, Value(sql::Number(std::int64_t{1})), type}; }
Response failed(QueryType type = QueryType::Other) { return Response{{2, 7}, fail(err::Thrown{"boom"}), type}; }

TEST(Response, Cancelled) {
  for (Response r : {ok(), failed(), ok(QueryType::Live), failed(QueryType::Kill)}) {
    // Copied first, because r is moved from on the next line.
    const sql::Duration time = r.time;
    const Response c = response_cancelled(std::move(r));
    EXPECT_EQ(c.time, time);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error().to_string(), "The query was not executed due to a cancelled transaction");
    EXPECT_EQ(c.query_type, QueryType::Other);
  }
}

TEST(Response, AfterFailedBlock) {
  // Rows of the table keep this object's address, so it has to outlive the loop.
  const EngineError commit_error = err::Tx{"conflict"};
  struct Case {
    const char* name;
    bool block_failed;
    Response response;
    const EngineError* commit_error;
    const char* text;  // nullptr: the value stays
    QueryType type;
  };
  const std::vector<Case> cases = {
      {"a block that did not fail keeps everything", false, ok(QueryType::Live), nullptr, nullptr, QueryType::Live},
      {"an error of a block that did not fail stays", false, failed(QueryType::Kill), nullptr, "An error occurred: boom", QueryType::Kill},
      {"a success of a failed block", true, ok(QueryType::Live), nullptr,
       "The query was not executed due to a failed transaction", QueryType::Other},
      {"a success of a block whose commit failed", true, ok(), &commit_error,
       "The query was not executed due to a failed transaction. There was a problem with a datastore transaction: conflict",
       QueryType::Other},
      {"a failure of a failed block keeps its error", true, failed(QueryType::Live), &commit_error,
       "An error occurred: boom", QueryType::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sql::Duration time = c.response.time;
    // c is const, so the call gets a copy and c.response still holds the original value for the
    // comparison below.
    const Response r = response_after_failed_block(c.block_failed, c.response, c.commit_error);
    EXPECT_EQ(r.time, time);
    EXPECT_EQ(r.query_type, c.type);
    if (c.text == nullptr) {
      // A failed assertion leaves the test here, so the next line dereferences only a result that
      // holds a value.
      ASSERT_TRUE(r.result.has_value());
      EXPECT_EQ(*r.result, *c.response.result);
    } else {
      ASSERT_FALSE(r.result.has_value());
      EXPECT_EQ(r.result.error().to_string(), c.text);
    }
  }
}

TEST(Response, Time) {
  using namespace std::chrono;
  // Takes the early return for counts of zero or less.
  EXPECT_EQ(response_time(nanoseconds(-5)), (sql::Duration{0, 0}));
  EXPECT_EQ(response_time(nanoseconds(1'500'000'001)), (sql::Duration{1, 500'000'001}));
  EXPECT_EQ(response_time(seconds(3)), (sql::Duration{3, 0}));
}

}  // namespace engine_dbs_response_test
}  // namespace tolvane::dbs
