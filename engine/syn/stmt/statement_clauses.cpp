/*
 * Turns the text of statement clauses into sql nodes. A clause with its own keyword matches that
 * keyword as a recoverable step and puts what must follow under cut, so a caller can tell an
 * absent clause from a broken one: opt_spaced reads the first as no value and passes the second
 * on. The functions share no state; each takes the input and hands back what is left, and that
 * rest feeds the next step. Where an optional word such as ON, BY, AT or AS is missing, parsing
 * goes on from the input in front of it.
 */
#include "engine/syn/stmt/statement_clauses.h"

#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/value/datetime.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/basic_idiom.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/stmt/list_rules.h"
#include "engine/syn/stmt/statement_ending.h"
#include "engine/syn/stmt/word_choices.h"

namespace tolvane::syn {
namespace {


// An optional word behind optional-or-required space: consumed when there, else nothing. A whole
// word: a name that begins with it ("byline") is the name.
Input skip_spaced_word(Input in, std::string_view keyword) {
  auto r = spaced(in, [&](Input i) { return word_no_case(i, keyword); });
  return r.has_value() ? r->rest : in;
}

// Comma-separated elements; the first under cut.
template <class F>
Outcome<std::vector<rule_value_t<F>>> committed_list(Input in, F&& element) {
  // The callers have read their keyword by now, so a list without a valid first element is a
  // failure and not an absent clause.
  return cut(separated_list1(in, element, comma_sep));
}

// Fixes the second argument of idiom, so that the rule takes the input alone, as committed_list
// needs.
Outcome<sql::Idiom> full_idiom(Input in) { return idiom(in, "a idiom"); }

// A single expression item, then an optional "AS" alias (under cut once "AS" and its space are read).
Outcome<sql::Field> field_with_alias(Input in) {
  auto [after_expr, expr] = PARSE(binary_expression(in));
  sql::Field::Single single{std::move(expr), std::nullopt};
  // Space is needed on both sides of AS: in "a assets" the first two letters match, the space
  // after them does not, and the item has no alias.
  auto as = spaced(after_expr, [](Input i) { return word_spaced(i, "AS"); });
  if (!as.has_value()) {
    if (as.error().is_failure()) return pass(std::move(as).error());
    // The rest starts before any white space, because a following clause asks for that space
    // itself.
    return success(after_expr, sql::Field(std::move(single)));
  }
  auto [rest, alias] = PARSE(cut(full_idiom(as->rest)));
  single.alias = std::move(alias);
  return success(rest, sql::Field(std::move(single)));
}

// After the VALUE item: white space and FROM, TIMEOUT or PARALLEL, or ";", or the end (not consumed).
Outcome<Unit> value_field_end(Input in) {
  if (in.empty() || in[0] == ';') return success(in);
  for (const std::string_view k : {"FROM", "TIMEOUT", "PARALLEL"}) {
    if (spaced(in, [&](Input i) { return word(i, k); }).has_value()) return success(in);
  }
  return plain(in);
}

Outcome<sql::Fields> value_form(Input in) {
  // A miss here is recoverable and lets field_list go on to list_form. In "value, b" no space
  // follows the word, so it is read as an ordinary field.
  auto [after_word, w] = PARSE(word_spaced(in, "VALUE"));
  (void)w;
  auto [rest, field] = PARSE(cut(field_with_alias(after_word)));
  // VALUE takes one item only: in "VALUE a, b FROM t" the "," is no valid end, and the cut makes
  // that a failure instead of a retry as a list.
  auto [end, e] = PARSE(cut(value_field_end(rest)));
  (void)e;
  // The flag is what tells the two forms apart later: true for VALUE, false for a list, even a
  // list of one.
  return success(end, sql::Fields{{std::move(field)}, true});
}

Outcome<sql::Fields> list_form(Input in) {
  auto [rest, fields] = PARSE(separated_list1(in, select_field, comma_sep));
  return success(rest, sql::Fields{std::move(fields), false});
}

// Shared body of PATCH, MERGE, REPLACE and CONTENT: T picks the node that wraps the expression,
// and a missing expression after the keyword is a failure.
template <class T>
Outcome<sql::Data> expression_data(Input in, std::string_view keyword) {
  auto [after, w] = PARSE(word_spaced(in, keyword));
  (void)w;
  auto [rest, value] = PARSE(cut(binary_expression(after)));
  return success(rest, sql::Data(T{std::move(value)}));
}

Outcome<sql::Data> set_data(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "SET"));
  (void)w;
  // The inner cut makes a bad assignment a failure at any place in the list, so "SET a = 1, b"
  // cannot pass as "SET a = 1" with text left over.
  auto [rest, items] = PARSE(cut(separated_list1(after, [](Input i) { return cut(assignment(i)); }, comma_sep)));
  return success(rest, sql::Data(sql::Data::SetExpression{std::move(items)}));
}

Outcome<sql::Data> unset_data(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "UNSET"));
  (void)w;
  auto [rest, idioms] = PARSE(cut(idiom_list(after)));
  return success(rest, sql::Data(sql::Data::UnsetExpression{std::move(idioms)}));
}

Outcome<sql::Groups> group_list(Input in) {
  // No cut here: group_clause may miss recoverably, and group_keyword_clause adds the cut once
  // GROUP has been read.
  auto [rest, idioms] = PARSE(separated_list1(in, clause_basic_idiom, comma_sep));
  sql::Groups groups;
  for (auto& i : idioms) groups.groups.push_back(sql::Group{std::move(i)});
  return success(rest, std::move(groups));
}

Outcome<std::string> index_name(Input in) { return ident_raw(in); }

}  // namespace

Outcome<Unit> word(Input in, std::string_view keyword) {
  // Matches a prefix: with "FROM" the input "FROMAGE" succeeds and leaves "AGE". Where the word
  // has to end, use word_spaced or opt_keyword.
  auto [rest, w] = PARSE(tag_no_case(in, keyword));
  (void)w;
  return success(rest);
}

Outcome<Unit> word_spaced(Input in, std::string_view keyword) {
  auto [rest, w] = PARSE(word(in, keyword));
  (void)w;
  return required_space(rest);
}

Success<bool> opt_keyword(Input in, std::string_view keyword) {
  auto r = spaced(in, [&](Input i) { return word_no_case(i, keyword); });
  // The return type has no error, so callers chain on `rest` without a check; any error of the
  // inner rule, a failure included, counts as "not there".
  if (r.has_value()) return Success<bool>{r->rest, true};
  return Success<bool>{in, false};
}

Outcome<sql::Field> select_field(Input in) {
  if (auto star = tag(in, "*"); star.has_value()) return success(star->rest, sql::Field(sql::Field::All{}));
  return field_with_alias(in);
}

Outcome<sql::Fields> field_list(Input in) { return alt(in, value_form, list_form); }

Outcome<sql::Cond> where_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "WHERE"));
  (void)w;
  auto [rest, value] = PARSE(cut(binary_expression(after)));
  return success(rest, sql::Cond{std::move(value)});
}

Outcome<sql::Timeout> timeout_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "TIMEOUT"));
  (void)w;
  auto [rest, d] = PARSE(cut(duration_literal(after)));
  return success(rest, sql::Timeout{std::move(d)});
}

Outcome<sql::Output> output_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "RETURN"));
  (void)w;
  return cut(output_choice(after));
}

Outcome<sql::Assignment> assignment(Input in) {
  // White space around the operator is optional. Nothing is under cut, so the caller decides how
  // hard a miss is: set_data cuts each assignment.
  auto [after_path, path] = PARSE(full_idiom(in));
  auto [after_op, op] = PARSE(assign_operator(optional_space(after_path)));
  auto [rest, value] = PARSE(binary_expression(optional_space(after_op)));
  return success(rest, sql::Assignment{std::move(path), std::move(op), std::move(value)});
}

Outcome<sql::Data> data_clause(Input in) {
  // The six branches start with different words, so at most one gets past its keyword, and an
  // error after that point is final.
  return alt(
      in, set_data, unset_data, [](Input i) { return expression_data<sql::Data::PatchExpression>(i, "PATCH"); },
      [](Input i) { return expression_data<sql::Data::MergeExpression>(i, "MERGE"); },
      [](Input i) { return expression_data<sql::Data::ReplaceExpression>(i, "REPLACE"); },
      [](Input i) { return expression_data<sql::Data::ContentExpression>(i, "CONTENT"); });
}

Outcome<sql::Splits> split_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "SPLIT"));
  (void)w;
  // ON counts only with space behind it: in "SPLIT online" the letters match but the space does
  // not, so the list starts at "online".
  auto on = word_spaced(after, "ON");
  const Input list_at = on.has_value() ? on->rest : after;
  auto [rest, idioms] = PARSE(committed_list(list_at, clause_basic_idiom));
  sql::Splits splits;
  for (auto& i : idioms) splits.splits.push_back(sql::Split{std::move(i)});
  return success(rest, std::move(splits));
}

Outcome<sql::Groups> group_clause(Input in) {
  // ALL is stored as an empty Groups. The list form needs at least one element, so the two cannot
  // be confused.
  if (auto all = word_no_case(in, "ALL"); all.has_value()) return success(all->rest, sql::Groups{});
  auto by = word_spaced(in, "BY");
  return group_list(by.has_value() ? by->rest : in);
}

Outcome<sql::Groups> group_keyword_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "GROUP"));
  (void)w;
  return cut(group_clause(after));
}

Outcome<sql::Order> order_item(Input in) {
  auto [after_path, path] = PARSE(clause_basic_idiom(in));
  // The first flag is true only for RAND(). The last one, direction, starts as true and changes
  // only when order_direction matches.
  sql::Order order{std::move(path), false, false, false, true};
  Input at = after_path;
  // A miss returns its input, so the steps chain without branches, but their order is fixed: after
  // "a NUMERIC COLLATE" the word COLLATE stays unread.
  const auto collate = opt_keyword(at, "COLLATE");
  order.collate = collate.value;
  const auto numeric = opt_keyword(collate.rest, "NUMERIC");
  order.numeric = numeric.value;
  at = numeric.rest;
  if (auto dir = order_direction(at); dir.has_value()) {
    order.direction = dir->value;
    at = dir->rest;
  }
  return success(at, std::move(order));
}

Outcome<sql::Orders> order_clause(Input in) {
  auto [after, w] = PARSE(word_no_case(in, "ORDER"));
  (void)w;
  // ORDER is matched without its space, because that space may belong to BY. " BY a" becomes " a",
  // while " byline" stays whole; in both cases the required space below is still there to be read.
  const Input after_by = skip_spaced_word(after, "BY");
  auto [body, space] = PARSE(cut(required_space(after_by)));
  (void)space;
  // Tested before the list and matched as plain text, brackets included. It gives a single Order
  // with an empty idiom, and no further items are read after it.
  if (auto rand = tag_no_case(body, "RAND()"); rand.has_value()) {
    sql::Orders orders;
    orders.orders.push_back(sql::Order{sql::Idiom{}, true, false, false, true});
    return success(rand->rest, std::move(orders));
  }
  auto [rest, items] = PARSE(committed_list(body, order_item));
  return success(rest, sql::Orders{std::move(items)});
}

Outcome<sql::Fetchs> fetch_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "FETCH"));
  (void)w;
  auto [rest, idioms] = PARSE(committed_list(after, full_idiom));
  sql::Fetchs fetchs;
  for (auto& i : idioms) fetchs.fetchs.push_back(sql::Fetch{std::move(i)});
  return success(rest, std::move(fetchs));
}

Outcome<sql::Version> version_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "VERSION"));
  (void)w;
  auto [rest, d] = PARSE(cut(expect_as("a datetime", datetime_literal(after))));
  return success(rest, sql::Version{std::move(d)});
}

Outcome<sql::Explain> explain_clause(Input in) {
  auto [after, w] = PARSE(word_no_case(in, "EXPLAIN"));
  (void)w;
  const auto full = opt_keyword(after, "FULL");
  // Without FULL the rest is the input right behind EXPLAIN, its white space unread.
  return success(full.rest, sql::Explain{full.value});
}

Outcome<sql::With> with_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "WITH"));
  (void)w;
  // NOINDEX is tried first and may miss; after that INDEX is the only choice left, so everything
  // from there on is under cut.
  if (auto no = word_no_case(after, "NOINDEX"); no.has_value()) return success(no->rest, sql::With(sql::With::NoIndex{}));
  // A whole word: "INDEXES" is pointed at from its start.
  auto [index_at, idx] = PARSE(cut(word_no_case(after, "INDEX")));
  (void)idx;
  auto [names_at, space] = PARSE(cut(required_space(index_at)));
  (void)space;
  auto [rest, names] = PARSE(committed_list(names_at, index_name));
  return success(rest, sql::With(sql::With::Index{std::move(names)}));
}

Outcome<sql::Limit> limit_clause(Input in) {
  auto [after, w] = PARSE(word_no_case(in, "LIMIT"));
  (void)w;
  // Same scheme as in order_clause: BY is skipped only as a whole word, and the space before the
  // expression is read once, below.
  const Input after_by = skip_spaced_word(after, "BY");
  auto [body, space] = PARSE(cut(required_space(after_by)));
  (void)space;
  auto [rest, value] = PARSE(cut(binary_expression(body)));
  return success(rest, sql::Limit{std::move(value)});
}

Outcome<sql::Start> start_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "START"));
  (void)w;
  // AT needs space behind it; otherwise the expression starts right after START and its space.
  auto at = word_spaced(after, "AT");
  auto [rest, value] = PARSE(cut(binary_expression(at.has_value() ? at->rest : after)));
  return success(rest, sql::Start{std::move(value)});
}

}  // namespace tolvane::syn
