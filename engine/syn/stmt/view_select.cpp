/*
 * Parses a view's SELECT by passing the unread input from clause to clause, each step starting at
 * the rest the previous one returned. Misses after SELECT are turned into failures, which lets
 * table_view tell a malformed query from input that is no query at all.
 */
#include "engine/syn/stmt/view_select.h"

#include <utility>

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_clauses.h"

namespace tolvane::syn {

Outcome<sql::View> view_select(Input in) {
  auto [after_select, kw] = PARSE(tag_no_case(in, "SELECT"));
  (void)kw;
  // The space is mandatory, so "SELECT*" fails at column 7.
  auto [before_fields, s1] = PARSE(cut(required_space(after_select)));
  (void)s1;
  sql::View view;
  auto [after_fields, fields] = PARSE(cut(field_list(before_fields)));
  view.expr = std::move(fields);
  auto [before_from, s2] = PARSE(cut(required_space(after_fields)));
  (void)s2;
  // Checked by hand rather than under cut so that the failure can name "FROM".
  auto from = tag_no_case(before_from, "FROM");
  if (!from.has_value()) return failure(ParseError::Expectation{before_from, "FROM"});
  auto [before_tables, s3] = PARSE(cut(required_space(from->rest)));
  (void)s3;
  auto [after_tables, tables] = PARSE(cut(table_list(before_tables)));
  view.what = std::move(tables);
  // WHERE is tried once, before GROUP; in "GROUP age WHERE x" the WHERE stays unread.
  auto [after_where, cond] = PARSE(opt_spaced(after_tables, where_clause));
  view.cond = std::move(cond);
  auto [after_group, group] = PARSE(opt_spaced(after_where, group_keyword_clause));
  view.group = std::move(group);
  return success(after_group, std::move(view));
}

Outcome<sql::View> table_view(Input in) {
  auto bare = view_select(in);
  // Only a recoverable miss goes on to the parenthesis; otherwise the failure for "SELECT *
  // person" would be replaced by a miss on "(".
  if (bare.has_value() || bare.error().is_failure()) return bare;
  auto [inside, open] = PARSE(tag(in, "("));
  (void)open;
  auto [after_view, view] = PARSE(view_select(inside));
  auto [rest, close] = PARSE(tag(after_view, ")"));
  (void)close;
  return success(rest, std::move(view));
}

}  // namespace tolvane::syn
