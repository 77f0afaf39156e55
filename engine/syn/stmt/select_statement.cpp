/*
 * Reads a SELECT from left to right, handing each clause the position where the one before it
 * stopped and storing the results in one statement object. Optional clauses go through opt_spaced,
 * which leaves the input untouched when the clause is absent, so a clause out of order stays
 * unread until the ending check rejects it. The projection checks run right after their clause and
 * compare it with the fields read at the beginning. They consume nothing and turn a mismatch into
 * a final failure.
 */
#include "engine/syn/stmt/select_statement.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>

#include "engine/sql/ast/aggregate_names.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/operand.h"
#include "engine/syn/expr/subquery_expression.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/list_rules.h"
#include "engine/syn/stmt/option_statement.h"
#include "engine/syn/stmt/spaced_clause.h"
#include "engine/syn/stmt/statement_clauses.h"

namespace tolvane::syn {
namespace {

// The path a value stands for when compared with a path: a path is itself, anything else the
// one-part path named by its text.
sql::Idiom idiom_form(const sql::Value& value) {
  if (const auto* i = std::get_if<sql::Idiom>(&value.variant())) return *i;
  // A call such as count() becomes a path with the single part "count()", so it can be compared
  // like a column name.
  return sql::idiom_from_name(sql::display(value));
}

// Looks at the value itself and not inside it, so an aggregate call nested in a larger expression
// is not recognised by this test.
bool is_aggregate_call(const sql::Value& value) {
  const auto* f = std::get_if<Box<sql::Function>>(&value.variant());
  return f != nullptr && sql::is_group_aggregate(f->get());
}

// Tells whether the projection offers a path under the name the result will carry; the split,
// group and order checks share it.
bool present(const sql::Fields& fields, const sql::Idiom& path) {
  for (const sql::Field& field : fields.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&field);
    // A field that is not a Single is the star, which is taken to offer whatever path is asked
    // for.
    if (single == nullptr) return true;
    if (single->alias.has_value()) {
      if (*single->alias == path) return true;
      // An alias hides the expression behind it: with "name AS n" the path n is present and name
      // is not, unless another field offers it.
      continue;
    }
    if (idiom_form(single->expr) == path) return true;
  }
  return false;
}

std::string field_text(const sql::Field& field) {
  const auto* single = std::get_if<sql::Field::Single>(&field);
  if (single == nullptr) return "*";
  std::string text = sql::display(single->expr);
  if (single->alias.has_value()) text += " AS " + sql::display(*single->alias);
  return text;
}

// Decides whether a field may stand in a grouped projection. Unlike present, it accepts a match by
// alias or by expression, so in "name, name AS n" grouped by name the second field passes by its
// expression.
bool justified(const sql::Field& field, const sql::Groups& groups) {
  const auto* single = std::get_if<sql::Field::Single>(&field);
  // The star offers every path to present but is not itself a grouped path, so "SELECT * ... GROUP
  // BY name" passes the path lookup and fails here.
  if (single == nullptr) return false;
  if (is_aggregate_call(single->expr) || single->expr.is_static()) return true;
  const sql::Idiom form = idiom_form(single->expr);
  return std::ranges::any_of(groups.groups, [&](const sql::Group& g) {
    return (single->alias.has_value() && *single->alias == g.value) || form == g.value;
  });
}


// The targets after FROM: the first under cut, a later one that misses ends the list before its comma.
Outcome<std::vector<sql::Value>> select_targets(Input in) {
  return cut(separated_list1(in, select_from_target, comma_sep));
}

// LIMIT and START in either order; a first clause that cannot be read is left for the ending check.
struct LimitStart {
  std::optional<sql::Limit> limit;
  std::optional<sql::Start> start;
};
Outcome<LimitStart> limit_and_start(Input in) {
  LimitStart out;
  // The result is tested without PARSE, so an error from this first attempt is dropped and START
  // is tried from the same position.
  if (auto limit = spaced(in, limit_clause); limit.has_value()) {
    out.limit = std::move(limit->value);
    // The second clause does go through PARSE, so a final failure in it is returned. A third one
    // is not looked for: in "LIMIT 10 START 5 LIMIT 3" the last LIMIT stays unread and the ending
    // check fails on it.
    auto [rest, start] = PARSE(opt_spaced(limit->rest, start_clause));
    out.start = std::move(start);
    return success(rest, std::move(out));
  }
  if (auto start = spaced(in, start_clause); start.has_value()) {
    out.start = std::move(start->value);
    auto [rest, limit] = PARSE(opt_spaced(start->rest, limit_clause));
    out.limit = std::move(limit);
    return success(rest, std::move(out));
  }
  return success(in, std::move(out));
}

}  // namespace

// Stops at the first path that is not selected; the position is used for the error and handed back
// unchanged.
Outcome<Unit> check_split(Input at, const sql::Fields& fields, const std::optional<sql::Splits>& splits) {
  if (!splits.has_value()) return success(at);
  for (const sql::Split& s : splits->splits) {
    if (!present(fields, s.value)) return failure(ParseError::SplitNotSelected{at, sql::display(s.value)});
  }
  return success(at);
}

Outcome<Unit> check_group(Input at, const sql::Fields& fields, const std::optional<sql::Groups>& groups) {
  if (!groups.has_value()) return success(at);
  // Group paths are checked before fields, so "SELECT age FROM t GROUP BY name" reports the
  // missing name and not the ungrouped age.
  for (const sql::Group& g : groups->groups) {
    if (!present(fields, g.value)) return failure(ParseError::GroupNotSelected{at, sql::display(g.value)});
  }
  // GROUP ALL arrives as an empty list. Without this return no field could match a group, and
  // "SELECT *, count() FROM t GROUP ALL" would be rejected for its star.
  if (groups->groups.empty()) return success(at);
  for (const sql::Field& field : fields.fields) {
    if (!justified(field, *groups)) return failure(ParseError::FieldNotGrouped{at, field_text(field)});
  }
  return success(at);
}

Outcome<Unit> check_order(Input at, const sql::Fields& fields, const std::optional<sql::Orders>& orders) {
  if (!orders.has_value()) return success(at);
  for (const sql::Order& o : orders->orders) {
    // A random order has no path to look up, so it is accepted whatever the projection holds.
    if (o.random || present(fields, o.order)) continue;
    // Rebuilds the order item for the message in a fixed form, such as "b COLLATE NUMERIC DESC"; a
    // true direction means ascending and is not written.
    std::string text = sql::display(o.order);
    if (o.collate) text += " COLLATE";
    if (o.numeric) text += " NUMERIC";
    if (!o.direction) text += " DESC";
    return failure(ParseError::OrderNotSelected{at, std::move(text)});
  }
  return success(at);
}

Outcome<sql::SelectStatement> select_statement(Input in) {
  auto [after_word, w] = PARSE(word(in, "SELECT"));
  (void)w;
  auto [after_space, s] = PARSE(required_space(after_word));
  (void)s;
  sql::SelectStatement st;
  // Up to and including the fields, errors are returned as they come, so a recoverable miss still
  // lets a caller try another rule.
  auto [after_fields, fields] = PARSE(field_list(after_space));
  st.expr = std::move(fields);
  auto [after_omit, omit] = PARSE(opt_spaced(after_fields, omit_clause));
  st.omit = std::move(omit);
  // From this space on a miss is final, because the keyword and the fields have been read.
  auto [before_from, s2] = PARSE(cut(required_space(after_omit)));
  (void)s2;
  auto from = word(before_from, "FROM");
  // Whatever error the keyword rule gave is replaced by one that names FROM at the place where it
  // should begin, column 10 in "SELECT * INTO person".
  if (!from.has_value()) return failure(ParseError::Expectation{before_from, "FROM"});
  const auto only = opt_keyword(from->rest, "ONLY");
  st.only = only.value;
  // This space is also what rejects "FROMperson": the keyword matches its first four letters, and
  // the failure falls on the p.
  auto [before_targets, s3] = PARSE(cut(required_space(only.rest)));
  (void)s3;
  auto [after_targets, targets] = PARSE(select_targets(before_targets));
  st.what = sql::Values{std::move(targets)};
  auto [after_with, with] = PARSE(opt_spaced(after_targets, with_clause));
  st.with = std::move(with);
  auto [after_where, cond] = PARSE(opt_spaced(after_with, where_clause));
  st.cond = std::move(cond);
  auto [after_split, split] = PARSE(opt_spaced(after_where, split_clause));
  st.split = std::move(split);
  // The check runs before GROUP is read, so a bad SPLIT path is reported ahead of errors in later
  // clauses.
  PARSE(check_split(after_split, st.expr, st.split));
  auto [after_group, group] = PARSE(opt_spaced(after_split, group_keyword_clause));
  st.group = std::move(group);
  PARSE(check_group(after_group, st.expr, st.group));
  auto [after_order, order] = PARSE(opt_spaced(after_group, order_clause));
  st.order = std::move(order);
  PARSE(check_order(after_order, st.expr, st.order));
  auto [after_ls, ls] = PARSE(limit_and_start(after_order));
  st.limit = std::move(ls.limit);
  st.start = std::move(ls.start);
  auto [after_fetch, fetch] = PARSE(opt_spaced(after_ls, fetch_clause));
  st.fetch = std::move(fetch);
  auto [after_version, version] = PARSE(opt_spaced(after_fetch, version_clause));
  st.version = std::move(version);
  auto [after_timeout, timeout] = PARSE(opt_spaced(after_version, timeout_clause));
  st.timeout = std::move(timeout);
  // opt_keyword gives a flag and the input to go on with rather than an outcome, so there is no
  // error to pass on here.
  const auto parallel = opt_keyword(after_timeout, "PARALLEL");
  st.parallel = parallel.value;
  auto [rest, explain] = PARSE(opt_spaced(parallel.rest, explain_clause));
  st.explain = std::move(explain);
  // Leftover text such as the x in "SELECT a FROM t x" becomes a final failure here. An accepted
  // ending stays in rest for the caller, as in "SELECT a FROM t)", which leaves the parenthesis.
  PARSE(statement_end_expected(rest, kSelectClauses, EndSeverity::Cut));
  return success(rest, std::move(st));
}

}  // namespace tolvane::syn
