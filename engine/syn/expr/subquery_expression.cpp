/*
 * Reads a subquery as IF/ELSE, a statement in parentheses, a bare statement or an expression in
 * parentheses, tried in that order on the same text. A form gives way to the next by missing
 * recoverably; once the content of a parenthesis is read, a missing ")" is final. When an
 * expression stopped right behind a refused statement word, the text is read again as a statement
 * to get the better error.
 */
#include "engine/syn/expr/subquery_expression.h"

#include <array>
#include <utility>

#include "engine/sql/ast/statements/ifelse.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/if_else.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_ending.h"

namespace tolvane::syn {
namespace {

// The 14 must match the list: a longer list does not compile, and a shorter one is filled up with
// empty views. No word here begins another, so their order does not affect which one matches.
constexpr std::array<std::string_view, 14> kRefusedKeywords = {
    "ANALYZE", "BEGIN", "BREAK", "CONTINUE", "COMMIT", "FOR", "INFO",
    "KILL",    "LIVE",  "OPTION", "RELATE",  "SLEEP",  "THROW", "USE"};

Outcome<sql::Subquery> if_else_subquery(Input in) {
  auto [rest, ifelse] = PARSE(if_else(in));
  return success(rest, sql::Subquery(std::move(ifelse)));
}

Outcome<sql::Subquery> parenthesised_statement(Input in) {
  auto [after_open, opened] = PARSE(open_paren(in));
  // A recoverable miss here lets "(1)" go on to parenthesised_expression.
  auto [after_statement, statement] = PARSE(refused_statement_hint(subquery_statement(after_open)));
  auto closed = close_paren(after_statement);
  if (!closed.has_value()) return failure(ParseError::UnclosedDelimiter{opened, after_statement});
  return success(closed->rest, std::move(statement));
}

// required_space, then THEN, ELSE or END (not consumed by the caller).
Outcome<Unit> semicolon_before_branch_keyword(Input in) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  auto [rest, word] = PARSE(keyword_alt3(at, "THEN", "ELSE", "END"));
  (void)word;
  return success(rest);
}

Outcome<sql::Subquery> bare_statement(Input in) {
  auto [after_statement, statement] = PARSE(refused_statement_hint(subquery_statement(in)));
  auto [ending, none] = PARSE(statement_ending_ahead(after_statement));
  (void)ending;
  (void)none;
  // Inside an IF/ELSE branch a ";" before the next ELSE or the END closes the statement.
  const Input at = optional_space(after_statement);
  // For "; END" the ";" is dropped and " END" returned, so that the keyword comes next; a ";"
  // before other text is left for the caller.
  if (at.starts_with(';') && semicolon_before_branch_keyword(at.substr(1)).has_value()) {
    return success(at.substr(1), std::move(statement));
  }
  return success(after_statement, std::move(statement));
}

Outcome<sql::Subquery> parenthesised_expression(Input in) {
  auto [after_open, opened] = PARSE(open_paren(in));
  auto [after_value, value] = PARSE(binary_expression(after_open));
  auto closed = close_paren(after_value);
  if (!closed.has_value()) {
    // "(INFO FOR DB)": the refused statement, not the missing ")", is what went wrong.
    if (auto refused = refused_statement_at(after_open, after_value)) return pass(std::move(*refused));
    return failure(ParseError::UnclosedDelimiter{opened, after_value});
  }
  return success(closed->rest, sql::Subquery(std::move(value)));
}

}  // namespace

Outcome<std::string_view> disallowed_statement_keyword(Input in) {
  for (const std::string_view k : kRefusedKeywords) {
    // Only a prefix is compared, so "format" matches FOR; refused_statement_at rules that out by
    // the letter that follows.
    if (const std::size_t n = no_case_prefix(in, k); n != kNoMatch) return success(in.substr(n), in.substr(0, n));
  }
  return plain(in);
}

// Gives the refusal as a failure when the expression read from start got no further than a refused
// word. In "(INFO FOR DB)" INFO was taken as a name and stopped stands behind it; in "(info + 1 x"
// reading went on past the word, so the result is empty. Both views must lie in the same text, as
// addresses are compared.
std::optional<Fault> refused_statement_at(Input start, Input stopped) {
  auto keyword = disallowed_statement_keyword(start);
  if (!keyword.has_value()) return std::nullopt;
  const Input after_keyword = keyword->rest;
  if (!after_keyword.empty() && is_ident_char(after_keyword[0])) return std::nullopt;  // "format", "useful"
  if (optional_space(after_keyword).data() != optional_space(stopped).data()) return std::nullopt;
  auto statement = refused_statement_hint(subquery_statement(start));
  if (statement.has_value() || statement.error().is_failure()) return std::nullopt;
  const ParseError& e = statement.error().error;
  const ParseError::Hint* h = e.get_if<ParseError::Hint>();
  const ParseError::ExpectationHint* x = e.get_if<ParseError::ExpectationHint>();
  // A hint at another position concerns something deeper in the statement and must not replace the
  // error about the parenthesis.
  const bool at_start = (h != nullptr && h->at.data() == start.data() && h->hint == kNotInSubquery) ||
                        (x != nullptr && x->at.data() == start.data() && x->hint == kNotInSubquery);
  if (!at_start) return std::nullopt;
  Fault out = std::move(statement).error();
  out.severity = Severity::Failure;
  return out;
}

Outcome<sql::Subquery> subquery_expression(Input in) {
  return alt(in, if_else_subquery, parenthesised_statement, bare_statement, parenthesised_expression);
}

// Checks that a statement ends at in and consumes nothing. On a miss the error is reworded to name
// expected; Cut also makes it final, otherwise it keeps its severity.
Outcome<Unit> statement_end_expected(Input in, std::string_view expected, EndSeverity severity) {
  auto r = statement_ending_ahead(in);
  if (r.has_value()) return success(in);
  r.error().error = expect_error_as(expected, std::move(r.error().error));
  if (severity == EndSeverity::Cut) r.error().severity = Severity::Failure;
  return r;
}

}  // namespace tolvane::syn
