// FOR: the body once per element of an array, each pass in a fresh child context of the caller's
// that holds the element under the loop's name and the pass's LET values.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/variables.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/block_entry.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statements/foreach.h"
#include "engine/sql/text/display.h"

namespace tolvane::eval {
namespace {

enum class PassEnd : std::uint8_t { Next, Stop };

// One pass over the body; a RETURN's or THROW's outcome ends the loop as it is, whatever error
// it carries, while BREAK and CONTINUE from any other entry steer the loop.
Result<PassEnd> foreach_pass(const sql::ForeachStatement& s, const sql::Value& element, const dbs::Frame& frame,
                             std::optional<Result<sql::Value>>& ended) {
  dbs::Context pass = dbs::Context::new_child(frame.ctx());
  sql::Value v = TRY(compute(element, frame.with(pass)));
  // The statement outlives the pass, so the loop's name can be borrowed.
  pass.add_value(s.param.value.value, dbs::ContextValue::owned(std::move(v)));
  for (const sql::Entry& entry : s.block.entries) {
    const bool final_entry =
        std::holds_alternative<sql::OutputStatement>(entry) || std::holds_alternative<sql::ThrowStatement>(entry);
    auto r = entry_compute(entry, false, pass, frame);
    if (final_entry) {
      if (r) {
        ended.emplace(r->has_value() ? std::move(**r) : sql::Value());
      } else {
        ended.emplace(fail(std::move(r.error())));
      }
      return PassEnd::Stop;
    }
    if (r) continue;
    if (r.error().is<err::Continue>()) return PassEnd::Next;
    if (r.error().is<err::Break>()) return PassEnd::Stop;
    return fail(std::move(r.error()));
  }
  return PassEnd::Next;
}

}  // namespace

Result<sql::Value> statement_compute(const sql::ForeachStatement& s, const dbs::Frame& frame) {
  if (dbs::is_protected_variable(s.param.value.value)) return fail(err::InvalidParam{s.param.value.value});
  const sql::Value range = TRY(compute(s.range, frame));
  const auto* elements = std::get_if<sql::Array>(&range.variant());
  if (elements == nullptr) return fail(err::InvalidStatementTarget{sql::display(range)});
  for (const sql::Value& element : elements->values) {
    std::optional<Result<sql::Value>> ended;
    if (TRY(foreach_pass(s, element, frame, ended)) == PassEnd::Stop) {
      if (ended) return std::move(*ended);
      break;
    }
  }
  return sql::Value();
}

}  // namespace tolvane::eval
