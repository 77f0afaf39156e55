#include "engine/syn/expr/if_else.h"

#include <utility>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statements/ifelse.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/subquery_expression.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {
namespace {


// required_space, "ELSE", required_space.
Outcome<Unit> else_keyword(Input in) {
  auto [after_else, e] = PARSE(spaced_word(in, "ELSE"));
  (void)e;
  auto [rest, space] = PARSE(required_space(after_else));
  (void)space;
  return success(rest);
}

// "IF" and required_space, right after ELSE and its space.
Outcome<Unit> if_keyword(Input in) {
  auto [after_if, w] = PARSE(tag_no_case(in, "IF"));
  (void)w;
  auto [rest, space] = PARSE(required_space(after_if));
  (void)space;
  return success(rest);
}

// A block of a braced branch. Where an entry that is a refused statement taken for a name leaves
// the block unclosed, the statement's hint is the failure instead (subquery_expression.h).
Outcome<sql::Value> block_branch(Input in) {
  Input entry_at = in;
  auto entries = braced_list(in, [&entry_at](Input i) {
    entry_at = optional_space(i);
    return spaced_block_entry(i);
  });
  if (!entries.has_value()) {
    if (const auto* open = entries.error().error.get_if<ParseError::UnclosedDelimiter>()) {
      if (auto refused = refused_statement_at(entry_at, open->at)) return pass(std::move(*refused));
    }
    return pass(std::move(entries).error());
  }
  return success(entries->rest, sql::Value(sql::Block(std::move(entries->value))));
}

// The END of the worded form, after the branch value read at `value_at`.
Outcome<Unit> worded_end(Input at, Input value_at) {
  auto end = spaced_word(at, "END");
  if (end.has_value() || end.error().is_failure()) return end;
  // "IF a THEN INFO FOR DB END": INFO was read as a name, so END is missing after it.
  if (auto refused = refused_statement_at(value_at, at)) return pass(std::move(*refused));
  return end;
}

// The worded form after the first "THEN" and its space.
Outcome<sql::IfelseStatement> worded_form(Input in, sql::Value first_cond) {
  sql::IfelseStatement out;
  auto [after_value, then] = PARSE(binary_expression(in));
  out.exprs.emplace_back(std::move(first_cond), std::move(then));
  Input at = after_value;
  Input value_at = in;  // where the last branch value began
  for (;;) {
    auto e = else_keyword(at);
    if (!e.has_value()) {
      if (e.error().is_failure()) return pass(std::move(e).error());
      break;
    }
    auto branch_if = if_keyword(e->rest);
    if (!branch_if.has_value()) {
      if (branch_if.error().is_failure()) return pass(std::move(branch_if).error());
      value_at = e->rest;
      auto [after_close, close] = PARSE(cut(binary_expression(e->rest)));
      out.close = std::move(close);
      at = after_close;
      break;
    }
    auto [after_cond, cond] = PARSE(cut(binary_expression(branch_if->rest)));
    auto [after_then, t] = PARSE(cut(spaced_word(after_cond, "THEN")));
    (void)t;
    auto [after_space, space] = PARSE(cut(required_space(after_then)));
    (void)space;
    value_at = after_space;
    auto [after_branch, value] = PARSE(cut(binary_expression(after_space)));
    out.exprs.emplace_back(std::move(cond), std::move(value));
    at = after_branch;
  }
  auto [rest, end] = PARSE(worded_end(at, value_at));
  (void)end;
  return success(rest, std::move(out));
}

// The braced form, from the first block.
Outcome<sql::IfelseStatement> braced_form(Input in, sql::Value first_cond) {
  sql::IfelseStatement out;
  auto [after_block, first] = PARSE(block_branch(in));
  out.exprs.emplace_back(std::move(first_cond), std::move(first));
  Input at = after_block;
  for (;;) {
    auto e = else_keyword(at);
    if (!e.has_value()) {
      if (e.error().is_failure()) return pass(std::move(e).error());
      break;
    }
    auto branch_if = if_keyword(e->rest);
    if (!branch_if.has_value()) {
      if (branch_if.error().is_failure()) return pass(std::move(branch_if).error());
      auto [after_close, close] = PARSE(cut(block_branch(e->rest)));
      out.close = std::move(close);
      at = after_close;
      break;
    }
    auto [after_cond, cond] = PARSE(cut(binary_expression(branch_if->rest)));
    auto [after_space, space] = PARSE(cut(required_space(after_cond)));
    (void)space;
    auto [after_branch, value] = PARSE(cut(block_branch(after_space)));
    out.exprs.emplace_back(std::move(cond), std::move(value));
    at = after_branch;
  }
  return success(at, std::move(out));
}

}  // namespace

Outcome<sql::IfelseStatement> if_else(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::IfelseStatement> {
    auto [after_if, w] = PARSE(tag_no_case(i, "IF"));
    (void)w;
    auto [after_space, space] = PARSE(required_space(after_if));
    (void)space;
    auto [after_cond, cond] = PARSE(binary_expression(after_space));
    auto [at, space2] = PARSE(required_space(after_cond));
    (void)space2;
    auto then = tag_no_case(at, "THEN");
    if (then.has_value()) {
      auto then_space = required_space(then->rest);
      if (then_space.has_value()) return worded_form(then_space->rest, std::move(cond));
      if (then_space.error().is_failure()) return pass(std::move(then_space).error());
    }
    return braced_form(at, std::move(cond));
  });
}

}  // namespace tolvane::syn
