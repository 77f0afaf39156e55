// Statement::compute: the dispatch from a statement to the compute of its kind. It adds nothing of
// its own: no checks, no error mapping; each compute makes its own checks, and TIMEOUT and
// PARALLEL are applied by the executor and the iterator.
#include <type_traits>
#include <variant>

#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/sql/compute_delegates.h"
#include "engine/sql/ast/statement.h"

namespace tolvane::sql {

Result<Value> Statement::compute(const dbs::Context& ctx, const dbs::Options& opt,
                                 kvs::SharedTransaction& txn, const CurrentDoc* doc) const {
  return std::visit(
      [&](const auto& s) -> Result<Value> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Value>) {
          // Future values written at the top level are computed, not handed back as futures.
          return s.compute(ctx, opt.with_futures(true), txn, doc);
        } else if constexpr (std::is_same_v<T, BreakStatement>) {
          return fail(err::Break{});
        } else if constexpr (std::is_same_v<T, ContinueStatement>) {
          return fail(err::Continue{});
        } else if constexpr (std::is_same_v<T, SetStatement> || std::is_same_v<T, SleepStatement> ||
                             std::is_same_v<T, ThrowStatement>) {
          return s.compute(ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, BeginStatement> || std::is_same_v<T, CancelStatement> ||
                             std::is_same_v<T, CommitStatement> || std::is_same_v<T, OptionStatement> ||
                             std::is_same_v<T, UseStatement>) {
          // The executor runs these itself; reaching here is our own fault, not the query's.
          return fail(err::Unreachable{"internal error: entered unreachable code"});
        } else {
          // ANALYZE, CREATE, DEFINE, DELETE, FOR, IF/ELSE, INFO, INSERT, KILL, LIVE, RETURN,
          // RELATE, REMOVE, SELECT, SHOW, UPDATE: their own computes.
          return statement_compute(s, ctx, opt, txn, doc);
        }
      },
      static_cast<const StatementVariant&>(*this));
}

}  // namespace tolvane::sql
