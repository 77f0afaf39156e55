/*
 * Reads forms that start with a sign or an angle bracket and wraps what follows: an operator with
 * its operand, a future with its block, a cast with its kind and operand. PARSE hands an error
 * straight back, so each step runs on the text left by the one before, and cut marks where a miss
 * becomes final.
 */
#include "engine/syn/expr/prefix.h"

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {

Outcome<sql::Operator> unary_operator(Input in) {
  const Input at = optional_space(in);
  auto op = alt(
      at, [](Input i) { return map(i, [](Input j) { return tag(j, "-"); }, [](auto) { return sql::Operator(sql::Operator::Neg{}); }); },
      [](Input i) { return map(i, [](Input j) { return tag(j, "!"); }, [](auto) { return sql::Operator(sql::Operator::Not{}); }); });
  // On a miss the error leaves unchanged, placed after the blanks already skipped; only a success
  // has its rest moved on.
  if (!op.has_value()) return op;
  op->rest = optional_space(op->rest);
  return op;
}

Outcome<std::pair<sql::Operator, sql::Value>> unary_prefix(Input in) {
  auto [at, op] = PARSE(unary_operator(in));
  auto [rest, value] = PARSE(operand(at));
  return success(rest, std::pair<sql::Operator, sql::Value>(std::move(op), std::move(value)));
}

Outcome<sql::Value> future_literal(Input in) {
  auto [after_lt, lt] = PARSE(tag(in, "<"));
  (void)lt;
  // A whole word: "<futures>" is a cast to a kind of that name, and refused as one.
  auto [after_word, word] = PARSE(exact_word(optional_space(after_lt), "future"));
  (void)word;
  auto [after_gt, gt] = PARSE(close_delimiter(in, after_word, [](Input i) { return tag(optional_space(i), ">"); }));
  (void)gt;
  auto [rest, body] = PARSE(cut(block(optional_space(after_gt))));
  return success(rest, sql::Value(sql::Future{std::move(body)}));
}

Outcome<sql::Value> cast_literal(Input in) {
  auto [after_lt, lt] = PARSE(tag(in, "<"));
  (void)lt;
  // The cut makes an unknown kind final, so "<future>" has to be offered to future_literal first.
  auto [after_kind, kind] = PARSE(cut(kind_descriptor(after_lt)));
  auto [after_gt, gt] = PARSE(tag(after_kind, ">"));
  (void)gt;
  // One operand only: in "<int> '1' + 2" the cast covers '1' and " + 2" is left to the caller.
  auto [rest, value] = PARSE(cut(operand(optional_space(after_gt))));
  return success(rest, sql::Value(sql::Cast{std::move(kind), std::move(value)}));
}

Outcome<sql::Datetime> expect_datetime(Input in) { return expect_as("a datetime", datetime_literal(in)); }

}  // namespace tolvane::syn
