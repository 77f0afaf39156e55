/*
 * Turns the value of a LIMIT or START clause into an unsigned row count, through one shared
 * template that differs between the two only in the error type.
 */
#include "engine/eval/limit_process.h"

#include "engine/eval/compute.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value_ops/value_utils.h"

namespace tolvane::eval {
namespace {

template <class Invalid>
Result<std::uint64_t> count_process(const sql::Value& clause, const dbs::Frame& frame) {
  sql::Value v = TRY(compute(clause, frame));
  if (const auto* n = std::get_if<sql::Number>(&v.variant())) {
    // The sign test must come before the cast: -1 as a std::uint64_t would be
    // 18446744073709551615, in effect no limit at all.
    if (const auto* i = std::get_if<std::int64_t>(&*n); i != nullptr && *i >= 0) return static_cast<std::uint64_t>(*i);
  }
  return fail(Invalid{sql::value_into_raw_string(std::move(v))});
}

}  // namespace

Result<std::uint64_t> limit_process(const sql::Limit& limit, const dbs::Frame& frame) {
  return count_process<err::InvalidLimit>(limit.value, frame);
}

Result<std::uint64_t> start_process(const sql::Start& start, const dbs::Frame& frame) {
  return count_process<err::InvalidStart>(start.value, frame);
}

}  // namespace tolvane::eval
