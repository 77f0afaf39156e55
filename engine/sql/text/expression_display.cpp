// Text forms of operators, expressions and calls: functions, models, casts and futures.
#include <fmt/format.h>

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {
namespace {

// Indexed by the active alternative's position in OperatorVariant, so both lists must keep the
// same order; "-" stands at 0 and again at 7, and only the position tells them apart. Matches and
// Knn are written before the table is consulted, yet they still need their slots to keep the
// positions and the count aligned.
constexpr std::array<std::string_view, 41> kOperatorTexts = {
    "-",         "!",           "OR",          "AND",         "?:",           "??",
    "+",         "-",           "*",           "/",           "**",           "+=",
    "-=",        "+?=",         "=",           "==",          "!=",           "*=",
    "?=",        "~",           "!~",          "*~",          "?~",           "@@",
    "<",         "<=",          ">",           ">=",          "CONTAINS",     "CONTAINSNOT",
    "CONTAINSALL", "CONTAINSANY", "CONTAINSNONE", "INSIDE",    "NOTINSIDE",    "ALLINSIDE",
    "ANYINSIDE", "NONEINSIDE",  "OUTSIDE",     "INTERSECTS",  "<>"};
// Stops the build when an operator is added on one side alone. It compares counts only: two
// swapped entries still compile and print each other's text.
static_assert(std::variant_size_v<OperatorVariant> == kOperatorTexts.size());

// A refusal part way leaves the pieces already written in the sink, since nothing is buffered
// here.
FmtResult write_call(std::string_view prefix, std::string_view name, const std::vector<Value>& args,
                     Formatter& f) {
  TEXT_TRY(f.write(prefix));
  TEXT_TRY(f.write(name));
  TEXT_TRY(f.write("("));
  TEXT_TRY(write_values(args, f));
  return f.write(")");
}

}  // namespace

FmtResult write_distance(const Distance& d, Formatter& f) {
  // Positional like the operator table, following the order of the alternatives in Distance. The
  // blank after MINKOWSKI is deliberate: it separates the name from the order written next.
  static constexpr std::array<std::string_view, 8> kNames = {
      "CHEBYSHEV", "COSINE", "EUCLIDEAN", "HAMMING", "JACCARD", "MANHATTAN", "MINKOWSKI ", "PEARSON"};
  TEXT_TRY(f.write(kNames[d.index()]));
  if (const auto* m = std::get_if<Distance::Minkowski>(&d)) return f.write(number_plain_text(m->order));
  return {};
}

// Handles the two operators that carry data first: a match with reference 1 gives @1@, and a Knn
// with k of 10 gives <10>, or <10,COSINE> when a cosine distance is set. The others have a fixed
// text.
FmtResult write_operator(const Operator& op, Formatter& f) {
  if (const auto* m = std::get_if<Operator::Matches>(&op)) {
    if (!m->reference) return f.write("@@");
    return f.write(fmt::format("@{}@", *m->reference));
  }
  if (const auto* k = std::get_if<Operator::Knn>(&op)) {
    if (!k->distance) return f.write(fmt::format("<{}>", k->k));
    TEXT_TRY(f.write(fmt::format("<{},", k->k)));
    TEXT_TRY(write_distance(*k->distance, f));
    return f.write(">");
  }
  return f.write(kOperatorTexts[op.index()]);
}

// A unary operator touches its operand, while a binary one has a space on both sides. No
// parentheses are added here, so any grouping has to come from the operands themselves.
FmtResult write_expression(const Expression& e, Formatter& f) {
  if (const auto* u = std::get_if<Expression::Unary>(&e)) {
    TEXT_TRY(write_operator(u->o, f));
    return write_value(u->v, f);
  }
  // Relies on Expression being either Unary or Binary; with another alternative active, std::get
  // would throw instead of returning a refusal.
  const auto& b = std::get<Expression::Binary>(e);
  TEXT_TRY(write_value(b.l, f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_operator(b.o, f));
  TEXT_TRY(f.write(" "));
  return write_value(b.r, f);
}

FmtResult write_function(const Function& fn, Formatter& f) {
  if (const auto* n = std::get_if<Function::Normal>(&fn)) return write_call("", n->name, n->args, f);
  // The prefix is supplied here, so the stored name must not contain fn:: itself.
  if (const auto* c = std::get_if<Function::Custom>(&fn)) return write_call("fn::", c->name, c->args, f);
  const auto& s = std::get<Function::Script>(fn);
  TEXT_TRY(f.write("function("));
  TEXT_TRY(write_values(s.args, f));
  TEXT_TRY(f.write(") {"));
  // The script body goes out verbatim, with no quoting or escaping, because it stands between
  // braces and not in a string literal.
  TEXT_TRY(f.write(s.source.value));
  return f.write("}");
}

FmtResult write_model(const Model& m, Formatter& f) {
  TEXT_TRY(f.write("ml::"));
  TEXT_TRY(f.write(m.name));
  TEXT_TRY(f.write("<"));
  TEXT_TRY(f.write(m.version));
  TEXT_TRY(f.write(">("));
  // A model call's arguments are joined without a space, unlike a function call's.
  TEXT_TRY(write_joined(f, m.args, ",", [](Formatter& g, const Value& v) { return write_value(v, g); }));
  return f.write(")");
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

// These entry points hand the caller's formatter straight on and create no PrettyWriter of their
// own, so asking for the alternate form claims nothing at this level.
FmtResult operator_display(const Operator& op, Formatter& f) { return write_operator(op, f); }
FmtResult distance_display(const Distance& d, Formatter& f) { return write_distance(d, f); }
FmtResult expression_display(const Expression& e, Formatter& f) { return write_expression(e, f); }
FmtResult function_display(const Function& fn, Formatter& f) { return write_function(fn, f); }
FmtResult model_display(const Model& m, Formatter& f) { return write_model(m, f); }
FmtResult cast_display(const Cast& c, Formatter& f) {
  TEXT_TRY(f.write("<"));
  TEXT_TRY(write_kind(c.kind, f));
  TEXT_TRY(f.write("> "));
  return write_value(c.value, f);
}
FmtResult future_display(const Future& fu, Formatter& f) {
  TEXT_TRY(f.write("<future> "));
  return write_block(fu.value, f);
}

}  // namespace tolvane::sql
