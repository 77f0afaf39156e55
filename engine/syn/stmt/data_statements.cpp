/*
 * Reads the data-writing, control-flow, transaction and session statements of a query, turning
 * text into one syntax node per statement. A rule takes the input and answers with a value and the
 * unread rest, or with an error; PARSE unpacks a success and returns early on an error. A
 * recoverable error lets a caller try another rule, while cut makes an error final, so its place
 * in a rule marks where the text is committed to that statement. Clauses are read in one fixed
 * order by handing the rest of one step to the next, and an optional clause that is absent leaves
 * its leading space unread.
 */
#include "engine/syn/stmt/data_statements.h"

#include <utility>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value/values.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/thing_literal.h"
#include "engine/syn/literal/uuid_literal.h"
#include "engine/syn/stmt/statement_clauses.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {
namespace {


// The keyword alone, then an optional white space and TRANSACTION.
Outcome<Unit> transaction_word(Input in, std::string_view keyword) {
  auto [rest, w] = PARSE(word(in, keyword));
  (void)w;
  // TRANSACTION belongs to the statement's keyword, a prefix like it.
  const auto transaction = spaced(rest, [](Input i) { return word(i, "TRANSACTION"); });
  // Without TRANSACTION the result goes back to just after the keyword, so the white space that
  // was tried is not consumed: "COMMIT x" leaves " x".
  return success(transaction.has_value() ? transaction->rest : rest);
}

// The targets of a writing statement.
Outcome<sql::Values> targets(Input in) {
  auto [rest, values] = PARSE(target_list(in));
  return success(rest, sql::Values{std::move(values)});
}

// RETURN, TIMEOUT and PARALLEL, the common tail of the writing statements.
template <class S>
Outcome<S> output_tail(Input in, S st) {
  // The order is fixed: a RETURN or TIMEOUT written after PARALLEL is not picked up here and stays
  // in the rest.
  auto [after_output, output] = PARSE(opt_spaced(in, output_clause));
  st.output = std::move(output);
  auto [after_timeout, timeout] = PARSE(opt_spaced(after_output, timeout_clause));
  st.timeout = std::move(timeout);
  // No PARSE here: absence is an ordinary result, with a false value and a rest the caller can go
  // on from.
  const auto parallel = opt_keyword(after_timeout, "PARALLEL");
  st.parallel = parallel.value;
  return success(parallel.rest, std::move(st));
}

// The UUID is tried before the parameter, and both end up wrapped as a value.
Outcome<sql::Value> kill_target(Input in) {
  auto uuid = uuid_literal(in);
  if (uuid.has_value()) return success(uuid->rest, sql::Value(std::move(uuid->value)));
  // A broken u-prefixed literal is final and must be passed on here; otherwise the parameter rule
  // would replace its error with a miss at the opening u. A plain quoted miss is recoverable and
  // goes on to the parameter.
  if (uuid.error().is_failure()) return pass(std::move(uuid).error());
  auto [rest, p] = PARSE(param(in));
  return success(rest, sql::Value(std::move(p)));
}

// NAMESPACE|NS name [DB|DATABASE name]
Outcome<sql::UseStatement> use_namespace_clause(Input in) {
  auto [after_kw, kw] = PARSE(keyword_alt2(in, "NAMESPACE", "NS"));
  (void)kw;
  auto [after_space, s] = PARSE(required_space(after_kw));
  (void)s;
  // The keyword and a space commit the text to this form, so a missing name is final. Without the
  // space, as in "USE NS", the miss above is still recoverable.
  auto [after_ns, ns] = PARSE(cut(ident_raw(after_space)));
  sql::UseStatement st{std::move(ns), std::nullopt};
  auto db_kw = spaced(after_ns, [](Input i) { return keyword_alt2(i, "DATABASE", "DB"); });
  // The database part counts only once its keyword and a following space are read. Until then both
  // exits return after_ns, so "USE NS a DB" succeeds and leaves " DB".
  if (!db_kw.has_value()) return success(after_ns, std::move(st));
  auto db_space = required_space(db_kw->rest);
  if (!db_space.has_value()) return success(after_ns, std::move(st));
  auto [rest, db] = PARSE(cut(ident_raw(db_space->rest)));
  st.db = std::move(db);
  return success(rest, std::move(st));
}

// Reads no namespace after the database, so the reverse order "USE DB b NS a" stops after b and
// the namespace stays unset.
Outcome<sql::UseStatement> use_database_clause(Input in) {
  auto [after_kw, kw] = PARSE(keyword_alt2(in, "DATABASE", "DB"));
  (void)kw;
  auto [after_space, s] = PARSE(required_space(after_kw));
  (void)s;
  auto [rest, db] = PARSE(cut(ident_raw(after_space)));
  return success(rest, sql::UseStatement{std::nullopt, std::move(db)});
}

}  // namespace

Outcome<sql::CreateStatement> create_statement(Input in) {
  auto [after_word, w] = PARSE(word(in, "CREATE"));
  (void)w;
  sql::CreateStatement st;
  const auto only = opt_keyword(after_word, "ONLY");
  st.only = only.value;
  // word does not check what follows the keyword, so this space is what ends it: "CREATEx" misses
  // at column 7.
  auto [after_space, s] = PARSE(required_space(only.rest));
  (void)s;
  auto [after_what, what] = PARSE(targets(after_space));
  st.what = std::move(what);
  // CREATE reads no WHERE between the data and the tail; one written there stays in the rest.
  auto [after_data, data] = PARSE(opt_spaced(after_what, data_clause));
  st.data = std::move(data);
  return output_tail(after_data, std::move(st));
}

Outcome<sql::UpdateStatement> update_statement(Input in) {
  auto [after_word, w] = PARSE(word(in, "UPDATE"));
  (void)w;
  sql::UpdateStatement st;
  const auto only = opt_keyword(after_word, "ONLY");
  st.only = only.value;
  auto [after_space, s] = PARSE(required_space(only.rest));
  (void)s;
  auto [after_what, what] = PARSE(targets(after_space));
  st.what = std::move(what);
  auto [after_data, data] = PARSE(opt_spaced(after_what, data_clause));
  st.data = std::move(data);
  // WHERE comes after the data and before RETURN; moving this step would change which texts are
  // accepted.
  auto [after_cond, cond] = PARSE(opt_spaced(after_data, where_clause));
  st.cond = std::move(cond);
  return output_tail(after_cond, std::move(st));
}

Outcome<sql::DeleteStatement> delete_statement(Input in) {
  auto [after_word, w] = PARSE(word(in, "DELETE"));
  (void)w;
  sql::DeleteStatement st;
  // FROM is accepted and skipped without a trace in the node. It has to be tried before ONLY,
  // since its rest is where ONLY is looked for.
  const auto from = opt_keyword(after_word, "FROM");
  const auto only = opt_keyword(from.rest, "ONLY");
  st.only = only.value;
  auto [after_space, s] = PARSE(required_space(only.rest));
  (void)s;
  auto [after_what, what] = PARSE(targets(after_space));
  st.what = std::move(what);
  auto [after_cond, cond] = PARSE(opt_spaced(after_what, where_clause));
  st.cond = std::move(cond);
  return output_tail(after_cond, std::move(st));
}

Outcome<sql::SetStatement> set_statement(Input in) {
  // LET is optional: "$x = 1" is the same statement.
  auto let = word_spaced(in, "LET");
  const Input at = let.has_value() ? let->rest : in;
  auto [after_dollar, d] = PARSE(tag(at, "$"));
  (void)d;
  // A dollar sign commits to a name, with or without LET.
  auto [after_name, name] = PARSE(cut(ident_raw(after_dollar)));
  // Not cut: a bare "$x" also starts like this statement, so a missing "=" has to stay
  // recoverable. After the "=" the value is required and its error is final.
  auto [after_eq, eq] = PARSE(tag(optional_space(after_name), "="));
  (void)eq;
  auto [rest, value] = PARSE(cut(binary_expression(optional_space(after_eq))));
  return success(rest, sql::SetStatement{std::move(name), std::move(value)});
}

Outcome<sql::OutputStatement> output_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "RETURN"));
  (void)w;
  // The value's miss is not cut, and FETCH is looked for only after the whole expression.
  auto [after_value, value] = PARSE(binary_expression(after_word));
  auto [rest, fetch] = PARSE(opt_spaced(after_value, fetch_clause));
  return success(rest, sql::OutputStatement{std::move(value), std::move(fetch)});
}

Outcome<sql::BeginStatement> begin_statement(Input in) {
  auto [rest, u] = PARSE(transaction_word(in, "BEGIN"));
  (void)u;
  return success(rest, sql::BeginStatement{});
}

Outcome<sql::CancelStatement> cancel_statement(Input in) {
  auto [rest, u] = PARSE(transaction_word(in, "CANCEL"));
  (void)u;
  return success(rest, sql::CancelStatement{});
}

Outcome<sql::CommitStatement> commit_statement(Input in) {
  auto [rest, u] = PARSE(transaction_word(in, "COMMIT"));
  (void)u;
  return success(rest, sql::CommitStatement{});
}

// No boundary is asked for after the keyword, so a longer word matches too and its remaining
// letters are left to the caller.
Outcome<sql::BreakStatement> break_statement(Input in) {
  auto [rest, u] = PARSE(word(in, "BREAK"));
  (void)u;
  return success(rest, sql::BreakStatement{});
}

Outcome<sql::ContinueStatement> continue_statement(Input in) {
  auto [rest, u] = PARSE(word(in, "CONTINUE"));
  (void)u;
  return success(rest, sql::ContinueStatement{});
}

Outcome<sql::ForeachStatement> foreach_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "FOR"));
  (void)w;
  auto [after_param, p] = PARSE(param(after_word));
  // Up to the parameter a miss is recoverable; from this space on every error is final.
  auto [before_in, s] = PARSE(cut(required_space(after_param)));
  (void)s;
  auto in_word = word(before_in, "IN");
  // Built by hand rather than with cut so that the message names the expected IN, at the column
  // where the word should start.
  if (!in_word.has_value()) return failure(ParseError::Expectation{before_in, "IN"});
  auto [before_range, s2] = PARSE(cut(required_space(in_word->rest)));
  (void)s2;
  auto [after_range, range] = PARSE(cut(binary_expression(before_range)));
  // The space before the body is optional, so the brace may follow the range directly.
  auto [rest, body] = PARSE(cut(block(optional_space(after_range))));
  return success(rest, sql::ForeachStatement{std::move(p), std::move(range), std::move(body)});
}

Outcome<sql::KillStatement> kill_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "KILL"));
  (void)w;
  auto [rest, id] = PARSE(kill_target(after_word));
  return success(rest, sql::KillStatement{std::move(id)});
}

Outcome<sql::SleepStatement> sleep_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "SLEEP"));
  (void)w;
  // Without this the text would read as the expression `SLEEP - 1s` and fail on its operands.
  if (after_word.starts_with('-')) {
    // Final, and placed at the minus sign: "SLEEP -1s" stops at column 7.
    return failure(ParseError::Expectation{after_word, "a duration to wait, which cannot be negative"});
  }
  auto [rest, d] = PARSE(duration_literal(after_word));
  return success(rest, sql::SleepStatement{std::move(d)});
}

Outcome<sql::ThrowStatement> throw_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "THROW"));
  (void)w;
  auto [rest, value] = PARSE(binary_expression(after_word));
  return success(rest, sql::ThrowStatement{std::move(value)});
}

Outcome<sql::UseStatement> use_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "USE"));
  (void)w;
  // A final error in the namespace form ends the choice; the database form is tried only after a
  // recoverable miss.
  return alt(after_word, use_namespace_clause, use_database_clause);
}

}  // namespace tolvane::syn
