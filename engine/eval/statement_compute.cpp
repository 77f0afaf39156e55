// compute of a statement: the dispatch from a statement to the compute of its kind. It adds nothing
// of its own: no checks, no error mapping; each compute makes its own checks, and TIMEOUT is
// applied by the executor (PARALLEL changes nothing in how a statement runs).
#include <type_traits>
#include <variant>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/statement.h"

namespace tolvane::eval {

template <std::same_as<sql::Statement> S>
Result<sql::Value> compute(const S& statement, const dbs::Frame& frame) {
  return std::visit(
      [&](const auto& s) -> Result<sql::Value> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, sql::Value>) {
          // Future values written at the top level are computed, not handed back as futures.
          const dbs::Options futures = frame.opt().with_futures(true);
          return compute(s, frame.with(futures));
        } else if constexpr (std::is_same_v<T, sql::BreakStatement>) {
          return fail(err::Break{});
        } else if constexpr (std::is_same_v<T, sql::ContinueStatement>) {
          return fail(err::Continue{});
        } else if constexpr (std::is_same_v<T, sql::BeginStatement> || std::is_same_v<T, sql::CancelStatement> ||
                             std::is_same_v<T, sql::CommitStatement> || std::is_same_v<T, sql::OptionStatement> ||
                             std::is_same_v<T, sql::UseStatement>) {
          // The executor runs these itself; reaching here is our own fault, not the query's.
          return fail(err::Unreachable{"internal error: entered unreachable code"});
        } else {
          // ANALYZE, CREATE, DEFINE, DELETE, FOR, IF/ELSE, INFO, INSERT, KILL, LET, LIVE, RETURN,
          // RELATE, REMOVE, SELECT, SHOW, SLEEP, THROW, UPDATE: their own computes.
          return statement_compute(s, frame);
        }
      },
      static_cast<const sql::StatementVariant&>(statement));
}

template Result<sql::Value> compute<sql::Statement>(const sql::Statement&, const dbs::Frame&);

}  // namespace tolvane::eval
