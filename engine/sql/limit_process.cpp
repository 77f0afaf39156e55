/*
 * Evaluates the value of a LIMIT or START clause and turns it into a row count. Both entry points
 * share one template and differ only in the error type they give it.
 */
#include "engine/sql/limit_process.h"

#include "engine/sql/ast/limit.h"
#include "engine/sql/value/number.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/value_ops/value_utils.h"

namespace tolvane::sql {
namespace {

template <class Invalid>
Result<std::uint64_t> count_process(const Value& clause, const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  Value v = TRY(clause.compute(ctx, opt, txn, doc));
  if (const auto* n = std::get_if<Number>(&v.variant())) {
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    if (const auto* i = std::get_if<std::int64_t>(&*n); i != nullptr && *i >= 0) return static_cast<std::uint64_t>(*i);
  }
  // `n` points into `v`, so `v` is given away only here, where it is read no more.
  return fail(Invalid{value_into_raw_string(std::move(v))});
}

}  // namespace

Result<std::uint64_t> limit_process(const Limit& limit, const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  return count_process<err::InvalidLimit>(limit.value, ctx, opt, txn, doc);
}

Result<std::uint64_t> start_process(const Start& start, const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  return count_process<err::InvalidStart>(start.value, ctx, opt, txn, doc);
}

}  // namespace tolvane::sql
