/*
 * Turns parsed values, operators and parse outcomes into short texts that a grammar test can
 * compare as strings. A parse outcome is rendered by combining the name of the value's variant,
 * its parenthesised tree and the unread input, or by formatting the error. The variant and
 * operator names come from tables indexed by the alternative's position, so those tables have to
 * follow the order of the alternatives in the syntax-tree types.
 */
#include "testing/expression_tree.h"

#include <array>

#include "engine/sql/text/display.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/value/value.h"
#include "testing/literal_cases.h"

namespace tolvane::test {

// Recurses only through operands of unary and binary expressions; an expression inside an array,
// for instance, is printed by display without the added parentheses. A unary operator is put
// straight before its operand, with no space or parentheses of its own.
std::string tree(const sql::Value& v) {
  if (const auto* e = std::get_if<Box<sql::Expression>>(&v.variant())) {
    if (const auto* u = std::get_if<sql::Expression::Unary>(&**e)) return to_text(u->o).value_or("?") + tree(u->v);
    const auto& b = std::get<sql::Expression::Binary>(**e);
    return "(" + tree(b.l) + " " + to_text(b.o).value_or("?") + " " + tree(b.r) + ")";
  }
  // A parenthesised subquery, told apart from a nested expression.
  if (const auto* s = std::get_if<Box<sql::Subquery>>(&v.variant())) {
    // An if-else statement is left out of the "sub" prefix and falls through to the plain display
    // text.
    if (!std::holds_alternative<sql::IfelseStatement>(**s)) return "sub" + sql::display(v);
  }
  return sql::display(v);
}

std::string_view variant_name(const sql::Value& v) {
  // An alternative inserted into the variant shifts every later name, and one appended without a
  // name here would index past the end.
  static constexpr std::array<std::string_view, 29> kNames = {
      "None",  "Null",  "Bool",     "Number", "Strand", "Duration", "Datetime", "Uuid",     "Array",  "Object",
      "Geometry", "Bytes", "Thing", "Param",  "Idiom",  "Table",    "Mock",     "Regex",    "Cast",   "Block",
      "Range", "Edges", "Future",   "Constant", "Function", "Subquery", "Expression", "Query", "Model"};
  return kNames[v.variant().index()];
}

std::string operator_name(const sql::Operator& op) {
  static constexpr std::array<std::string_view, 41> kNames = {
      "Neg",        "Not",         "Or",         "And",        "Tco",        "Nco",        "Add",
      "Sub",        "Mul",         "Div",        "Pow",        "Inc",        "Dec",        "Ext",
      "Equal",      "Exact",       "NotEqual",   "AllEqual",   "AnyEqual",   "Like",       "NotLike",
      "AllLike",    "AnyLike",     "Matches",    "LessThan",   "LessThanOrEqual", "MoreThan", "MoreThanOrEqual",
      "Contain",    "NotContain",  "ContainAll", "ContainAny", "ContainNone", "Inside",    "NotInside",
      "AllInside",  "AnyInside",   "NoneInside", "Outside",    "Intersects", "Knn"};
  std::string out(kNames[op.index()]);
  // Without a reference the name stays plain "Matches".
  if (const auto* m = std::get_if<sql::Operator::Matches>(&op); m != nullptr && m->reference) {
    out += "(" + std::to_string(*m->reference) + ")";
  }
  // The distance is optional too: k = 3 without one gives "Knn(3)".
  if (const auto* k = std::get_if<sql::Operator::Knn>(&op)) {
    out += "(" + std::to_string(k->k);
    if (k->distance) out += ", " + to_text(*k->distance).value_or("?");
    out += ")";
  }
  return out;
}

std::string read_as(std::string_view whole, const syn::Outcome<sql::Value>& r) {
  // When the whole input was read the rest is empty, and the line still ends in "| " with its
  // trailing space.
  if (r.has_value()) return std::string(variant_name(r->value)) + " " + tree(r->value) + " | " + std::string(r->rest);
  return (r.error().is_failure() ? "fail " : "rec ") + error_message(r.error().error, whole);
}

}  // namespace tolvane::test
