// DEFINE TABLE: a name and the DROP, AS, COMMENT, SCHEMALESS, SCHEMAFULL, PERMISSIONS and
// CHANGEFEED clauses in any order; the last clause that sets a field wins.
#include <utility>

#include "engine/sql/ast/statements/define/table.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/view_select.h"

namespace tolvane::syn {
namespace {

// Reads a table definition from its keyword up to the point where the definition ends. After the
// name, a ClauseLoop tries the clauses one by one from its current position and stores each result
// in the statement, until none matches or one breaks. The rest must then pass the end check. The
// clause rules read the space in front of their word themselves, so the loop's position stays
// before any space it could not use.
constexpr std::string_view kTableClauses = "DROP, SCHEMALESS, SCHEMAFUL(L), VIEW, CHANGEFEED, PERMISSIONS, or COMMENT";
constexpr std::string_view kViewExpected = "SELECT or `(`";


// The view query after "AS ": once "AS" and its space are read, a query that does not start is
// the expectation "SELECT or `(`".
Outcome<sql::View> view_clause(Input in) {
  auto [at, head] = PARSE(clause_keyword(in, "AS"));
  (void)head;
  auto view = table_view(at);
  // Only a recoverable miss is rewritten. Passed on as it is, it would tell the loop that this is
  // no AS clause, and the end check would blame the word AS. So "TABLE person AS foo" is reported
  // at foo, column 17.
  if (view.has_value() || view.error().is_failure()) return view;
  return failure(ParseError::Expectation{at, kViewExpected});
}

}  // namespace

Outcome<sql::DefineTableStatement> define_table(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "TABLE"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [pos, name] = PARSE(cut(ident(at)));
  sql::DefineTableStatement out;
  out.name = std::move(name);
  // Stays in force when no PERMISSIONS clause is read.
  out.permissions = sql::Permissions{sql::Permission::None{}, sql::Permission::None{}, sql::Permission::None{},
                                     sql::Permission::None{}};
  auto drop = [](Input i) { return spaced_clause_word(i, "DROP"); };
  auto comment = [](Input i) { return comment_clause(i, false); };
  auto schemaless = [](Input i) { return spaced_clause_word(i, "SCHEMALESS"); };
  auto schemafull = [](Input i) -> Outcome<Unit> {
    auto [at2, lead] = PARSE(required_space(i));
    (void)lead;
    auto [rest, kw2] = PARSE(word_alt2(at2, "SCHEMAFULL", "SCHEMAFUL"));
    (void)kw2;
    return success(rest);
  };
  auto permissions = [](Input i) -> Outcome<sql::Permissions> {
    auto [at2, lead] = PARSE(required_space(i));
    (void)lead;
    return permissions_clause(at2, sql::Permission::None{});
  };
  auto changefeed = [](Input i) -> Outcome<sql::Duration> {
    auto [at2, lead] = PARSE(required_space(i));
    (void)lead;
    return changefeed_clause(at2);
  };
  ClauseLoop loop{pos, std::nullopt};
  // The || chain takes at most one clause per pass and then starts again from DROP, which is what
  // allows any order and repeats.
  while (loop.take(drop, [&](Unit) { out.drop = true; }) ||
         loop.take(view_clause, [&](sql::View v) { out.view = std::move(v); }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); }) ||
         loop.take(schemaless, [&](Unit) { out.full = false; }) ||
         loop.take(schemafull, [&](Unit) { out.full = true; }) ||
         loop.take(permissions, [&](sql::Permissions p) { out.permissions = std::move(p); }) ||
         loop.take(changefeed, [&](sql::Duration d) { out.changefeed = sql::ChangeFeed{d}; })) {
  }
  // The loop also stops on a broken clause, whose own error must come before the end check's.
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, kTableClauses)));
  (void)end;
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
