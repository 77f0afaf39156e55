// Statements standing where a value is expected, tried in this order:
//
//   IF ... END / IF ... { }           an IF/ELSE (if_else.h)
//   (SELECT * FROM t)                 a parenthesised statement; a missing ")" ends the parse
//   SELECT * FROM t                   a bare statement, which must be followed by a statement
//                                     ending; inside a branch "...; ELSE" consumes the ";"
//   (1 + 2)                           a parenthesised expression, kept whole (precedence never
//                                     reaches into it)
//
// Only RETURN, SELECT, CREATE, UPDATE, DELETE, RELATE, INSERT, DEFINE and REMOVE stand in a
// subquery. Where one of those fails at text beginning with a statement keyword that may not
// stand there (ANALYZE, BEGIN, BREAK, CONTINUE, COMMIT, FOR, INFO, KILL, LIVE, OPTION, RELATE,
// SLEEP, THROW, USE; prefix match), its error carries the hint "This statement is not allowed in a
// subquery".
#pragma once

#include <optional>
#include <string_view>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/explanations.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Subquery> subquery_expression(Input in);
// The first refused statement keyword at the input; a recoverable Plain when none.
Outcome<std::string_view> disallowed_statement_keyword(Input in);
// Adds the refused-statement hint to a Plain or Expectation error at a refused keyword.
template <class T>
Outcome<T> refused_statement_hint(Outcome<T> r);
// A statement that may not stand where a value was read at `start` is taken for a plain name (INFO
// in "INFO FOR DB"), so the hint of the statement check is lost among the later alternatives and
// the enclosing rule fails further on, at `stopped`. When `start` holds a refused keyword as a
// whole word, the value read there ended right after it (`stopped` is that end, white space aside)
// and the subquery statement failed at `start` with the hint: that hint, as a failure.
std::optional<Fault> refused_statement_at(Input start, Input stopped);

// The clause-list ending of several statements: statement_ending (THEN, ELSE, END or the
// punctuation) as a look-ahead; its error names `expected` (Plain and Expectation become
// Expectation, Hint becomes ExpectationHint). Cutting: always a failure; else the severity stays.
enum class EndSeverity : std::uint8_t { Cut, Keep };
Outcome<Unit> statement_end_expected(Input in, std::string_view expected, EndSeverity severity);

inline constexpr std::string_view kDefineFieldClauses = "one of FLEX(IBLE), TYPE, VALUE, ASSERT, DEFAULT, or COMMENT";
inline constexpr std::string_view kSelectClauses =
    "one of WITH, WHERE, SPLIT, GROUP, ORDER, LIMIT, START, FETCH, VERSION, TIMEOUT, PARALLEL, or EXPLAIN";
inline constexpr std::string_view kDefineEventClauses = "WHEN, THEN, or COMMENT";
inline constexpr std::string_view kDefineFunctionClauses = "PERMISSIONS or COMMENT";

}  // namespace tolvane::syn

#include "engine/syn/frame/combinators.h"

namespace tolvane::syn {

template <class T>
Outcome<T> refused_statement_hint(Outcome<T> r) {
  return with_explanation(std::move(r), disallowed_statement_keyword, kNotInSubquery);
}

}  // namespace tolvane::syn
