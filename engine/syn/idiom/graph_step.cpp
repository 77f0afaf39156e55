/*
 * Reads one graph step of an idiom: an arrow, then either "?" or a single table, or a
 * parenthesised group that may add more tables, a condition and an alias. graph_part tries the
 * short form first and opens a group only when that is recoverably refused. Both forms end in
 * graph_of, so they yield the same kind of node. Inside a group, cut and the check for the closing
 * parenthesis turn errors into failures, so that they are reported where they occur.
 */
#include "engine/syn/idiom/graph_step.h"

#include <optional>
#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

Outcome<sql::Tables> any_table(Input in) {
  if (!in.starts_with('?')) return plain(in);
  // "?" is carried as an empty table list, so code that reads the list must not take empty for "no
  // table matches".
  return success(in.substr(1), sql::Tables{});
}

Outcome<sql::Tables> one_table(Input in) {
  auto [rest, table] = PARSE(table_name(in));
  return success(rest, sql::Tables{{std::move(table)}});
}

// WHERE, its space and an expression; once the space after WHERE is read the expression must
// follow.
Outcome<sql::Cond> condition(Input in) {
  auto [after_word, word] = PARSE(tag_no_case(in, "WHERE"));
  (void)word;
  auto [after_space, space] = PARSE(required_space(after_word));
  (void)space;
  // Without cut, the opt in group_form would treat a bad expression as an absent condition, and
  // the error would be blamed on the closing parenthesis.
  auto [rest, value] = PARSE(cut(binary_expression(after_space)));
  return success(rest, sql::Cond{std::move(value)});
}

Outcome<sql::Cond> spaced_condition(Input in) {
  auto [after_space, space] = PARSE(required_space(in));
  (void)space;
  return condition(after_space);
}

Outcome<sql::Idiom> spaced_alias(Input in) {
  auto [after_space, space] = PARSE(required_space(in));
  (void)space;
  auto [after_word, word] = PARSE(tag_no_case(after_space, "AS"));
  (void)word;
  auto [after_gap, gap] = PARSE(required_space(after_word));
  (void)gap;
  // An alias may hold graph steps with aliases of their own: each holds a nesting level, so that
  // hostile nesting ends with the depth error instead of exhausting the stack.
  return with_depth(after_gap, [](Input i) { return idiom(i, "a idiom"); });
}

struct GroupForm {
  // Empty when the group was opened with "?".
  sql::Tables what;
  std::optional<sql::Cond> cond;
  std::optional<sql::Idiom> alias;
};

// "(", "?" or tables, an optional condition, an optional alias, ")".
Outcome<GroupForm> group_form(Input in) {
  auto [after_open, opened] = PARSE(open_paren(in));
  auto [after_tables, what] = PARSE(alt(after_open, any_table, table_list));
  // A recoverable refusal leaves the input where it was, space included. In "(a AS b)" the
  // condition rule reads the space and refuses "AS", then the alias rule starts again from that
  // same space.
  auto [after_cond, cond] = PARSE(opt(after_tables, spaced_condition));
  auto [after_alias, alias] = PARSE(opt(after_cond, spaced_alias));
  auto close = close_paren(after_alias);
  // Always a failure, even if close_paren's own error was recoverable: it carries both the opening
  // parenthesis and the place where the closing one was expected.
  if (!close.has_value()) return failure(ParseError::UnclosedDelimiter{opened, close.error().error.position()});
  return success(close->rest, GroupForm{std::move(what), std::move(cond), std::move(alias)});
}

sql::Graph graph_of(sql::Dir dir, sql::Tables what, std::optional<sql::Cond> cond, std::optional<sql::Idiom> alias) {
  sql::Graph g;
  g.dir = dir;
  // Both forms select all fields; the syntax read here has no field list.
  g.expr.fields.emplace_back(sql::Field::All{});
  g.what = std::move(what);
  g.cond = std::move(cond);
  g.alias = std::move(alias);
  return g;
}

}  // namespace

Outcome<sql::Dir> direction(Input in) {
  // Must be tested before "<-", which would otherwise match "<->a" and leave ">a" to be read as a
  // table.
  if (in.starts_with("<->")) return success(in.substr(3), sql::Dir::Both);
  if (in.starts_with("<-")) return success(in.substr(2), sql::Dir::In);
  if (in.starts_with("->")) return success(in.substr(2), sql::Dir::Out);
  return plain(in);
}

Outcome<sql::Graph> graph_part(Input in) {
  auto [after_arrow, dir] = PARSE(direction(in));
  auto short_form = alt(after_arrow, any_table, one_table);
  if (short_form.has_value()) return success(short_form->rest, graph_of(dir, std::move(short_form->value), {}, {}));
  // Only a recoverable refusal may fall through to the group: "->(a, b)" gets there because "(" is
  // neither "?" nor a table name. If the group is refused as well, its error is the one returned.
  if (short_form.error().is_failure()) return pass(std::move(short_form).error());
  auto [rest, group] = PARSE(group_form(after_arrow));
  return success(rest, graph_of(dir, std::move(group.what), std::move(group.cond), std::move(group.alias)));
}

}  // namespace tolvane::syn
