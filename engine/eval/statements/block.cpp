// A block: its entries one after another in one child context of the caller's; the block's value
// is that of a RETURN, or of a plain value in the last place, else NONE.
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/variables.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/block_entry.h"
#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"

namespace tolvane::eval {

Result<std::optional<sql::Value>> entry_compute(const sql::Entry& entry, bool value_ends, dbs::Context& scope,
                                                const dbs::Frame& caller) {
  const dbs::Frame frame = caller.with(scope);
  return std::visit(
      [&](const auto& e) -> Result<std::optional<sql::Value>> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, sql::Value>) {
          sql::Value v = TRY(compute(e, frame));
          if (value_ends) return std::optional<sql::Value>(std::move(v));
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, sql::SetStatement>) {
          if (dbs::is_protected_variable(e.name)) return fail(err::InvalidParam{e.name});
          sql::Value v = TRY(compute(e.what, frame));
          // The entry outlives the run, so its name can be borrowed.
          scope.add_value(e.name, dbs::ContextValue::owned(std::move(v)));
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, sql::OutputStatement>) {
          return std::optional<sql::Value>(TRY(statement_compute(e, frame)));
        } else if constexpr (std::is_same_v<T, sql::BreakStatement>) {
          return fail(err::Break{});
        } else if constexpr (std::is_same_v<T, sql::ContinueStatement>) {
          return fail(err::Continue{});
        } else {
          // IF/ELSE, SELECT, CREATE, UPDATE, DELETE, RELATE, INSERT, DEFINE, REMOVE, THROW, FOR:
          // run for their effects; their values are dropped.
          TRY(statement_compute(e, frame));
          return std::nullopt;
        }
      },
      static_cast<const sql::EntryVariant&>(entry));
}

Result<sql::Value> block_compute(const sql::Block& block, const dbs::Frame& frame) {
  dbs::Context scope = dbs::Context::new_child(frame.ctx());
  const std::size_t count = block.entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (auto end = TRY(entry_compute(block.entries[i], i + 1 == count, scope, frame))) return std::move(*end);
  }
  return sql::Value();
}

}  // namespace tolvane::eval
