// Expression evaluation: operand order, the four short-circuits, and the dispatch of the 41
// operators to the value operations that compute them.
#include <algorithm>
#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/current_doc.h"
#include "engine/dbs/planner_calls.h"
#include "engine/idx/planner/query_executor.h"
#include "engine/idx/planner/statement_planner.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/arithmetic.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/geometry_ops.h"
#include "engine/sql/value_ops/operate.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace binary_ops {

using namespace sql;  // the operators and value operations this dispatch names
using Op = Operator;

bool is_none_or_null(const Value& v) {
  return std::holds_alternative<Value::None>(v.variant()) ||
         std::holds_alternative<Value::Null>(v.variant());
}

// The ordering operators: NONE or NULL on either side is true; unordered pairs are false.
template <class Accept>
Value ordering(const Value& l, const Value& r, Accept accept) {
  if (is_none_or_null(l) || is_none_or_null(r)) return Value(true);
  const std::partial_ordering c = value_partial_cmp(l, r);
  if (c == std::partial_ordering::unordered) return Value(false);
  return Value(accept(c));
}

std::unexpected<EngineError> no_evaluation(const Operator& o, std::string_view form) {
  return fail(err::Unreachable{"operator " + to_text(o).value_or("?") + " in " + std::string(form) +
                               " expression"});
}

// The executor of the record's table for a MATCHES test: the context's own when it is that
// table's, else the planner's for it; null when there is none.
std::shared_ptr<idx::QueryExecutor> matches_executor(const dbs::Context& ctx, const Thing& rid) {
  if (const auto& own = ctx.query_executor(); own && own->table() == rid.tb) return own;
  if (const idx::StatementPlanner* planner = ctx.query_planner()) return planner->executor(rid.tb);
  return nullptr;
}

// Whether the record came from the index iterator built for this very condition.
bool matches_from_own_iterator(const idx::QueryExecutor& executor, std::uint16_t ir, const Expression& expr) {
  const auto& specs = executor.iterator_specs();
  if (ir >= specs.size()) return false;
  if (const auto* single = std::get_if<idx::IteratorSpec::Single>(&specs[ir])) {
    return single->exp.get() == &expr || *single->exp == expr;
  }
  const auto& range = std::get<idx::IteratorSpec::Range>(specs[ir]);
  return std::ranges::any_of(range.expressions, [&](const idx::ExpressionPtr& e) { return e.get() == &expr || *e == expr; });
}

// MATCHES: true for a record its condition's full-text index holds with every search term; false
// where no executor serves the record's table; NoIndexFoundForMatch where one does but has no
// full-text entry for this condition.
Result<Value> matches_compute(const Expression& expr, const Expression::Binary& e, const dbs::Frame& frame) {
  (void)TRY(compute(e.l, frame));
  (void)TRY(compute(e.r, frame));
  const CurrentDoc* doc = frame.doc();
  if (doc == nullptr || !doc->rid) return Value(false);
  const std::shared_ptr<idx::QueryExecutor> executor = matches_executor(frame.ctx(), *doc->rid);
  if (!executor) return Value(false);
  // For a session judged by permissions, an index it may not read in full only proposes: the
  // match is found in what the session reads of the record.
  if (doc->rid->tb == executor->table() && executor->text_search().judged(expr)) {
    return Value(TRY(executor->text_search().readable_matches(frame, expr)));
  }
  if (doc->ir && matches_from_own_iterator(*executor, *doc->ir, expr)) return Value(true);
  return Value(TRY(executor->text_search().record_matches(frame.txn(), frame.ctx().cancellation(), executor->table(),
                                                          *doc->rid, expr)));
}

Result<Value> unary(const Expression::Unary& e, const dbs::Frame& frame) {
  Value v = TRY(compute(e.v, frame));
  if (std::holds_alternative<Op::Neg>(e.o)) return value_try_neg(std::move(v));
  if (std::holds_alternative<Op::Not>(e.o)) return operate_not(v);
  if (std::holds_alternative<Op::Add>(e.o)) return v;  // +x is x, not converted to a number
  return no_evaluation(e.o, "a one-operand");
}

// A parameter that names neither document ($this, $self), whose plain value may be read in place.
// Parentheses around a parameter read it as it stands ($parent aside, which they set).
const sql::Param* in_place_param(const Value& operand) {
  const Value* inner = &operand;
  bool parenthesised = false;
  while (const auto* sub = std::get_if<Box<sql::Subquery>>(&inner->variant())) {
    const auto* value = std::get_if<Value>(&static_cast<const sql::SubqueryVariant&>(**sub));
    if (value == nullptr) return nullptr;
    inner = value;
    parenthesised = true;
  }
  const auto* p = std::get_if<sql::Param>(&inner->variant());
  if (p == nullptr || p->value.value == "this" || p->value.value == "self") return nullptr;
  if (parenthesised && p->value.value == "parent") return nullptr;
  return p;
}

// An operand of an addition as compute makes it (its nesting counted, a stored parameter judged
// by its permissions), a parameter of plain data read where it is kept instead of as a working
// copy: in the context, or in the stored definition the transaction's cache keeps, held alive
// here for the addition.
struct Operand {
  const Value* held = nullptr;
  std::shared_ptr<const sql::DefineParamStatement> keeps;
  std::optional<Value> own;

  const Value& value() const { return held != nullptr ? *held : *own; }
  Value take() { return held != nullptr ? Value(*held) : std::move(*own); }
  static Operand of(Value v) {
    Operand out;
    out.own = std::move(v);
    return out;
  }
};

Result<Operand> operand_of(const Value& v, const dbs::Frame& frame) {
  Operand out;
  const sql::Param* p = in_place_param(v);
  const Value* in_context = p != nullptr ? frame.ctx().value(p->value.value) : nullptr;
  if (p == nullptr || (in_context != nullptr && !computes_to_itself(*in_context, frame.opt()))) {
    out.own = TRY(compute(v, frame));
    return out;
  }
  const dbs::Options opt = TRY(frame.opt().dive(1));
  if (in_context != nullptr) {
    out.held = in_context;
    return out;
  }
  const dbs::Frame inner = frame.with(opt);
  out.keeps = TRY(stored_param_compute(p->value.value, inner));
  if (out.keeps == nullptr) {
    out.own = Value();
  } else if (computes_to_itself(out.keeps->value, opt)) {
    out.held = &out.keeps->value;
  } else {
    out.own = TRY(compute(out.keeps->value, inner));
  }
  return out;
}

// The operator applied to both operands: an operator that only reads them reads them where they
// are (a parameter held in place is not copied for a comparison); any other takes them.
Result<Value> apply(const Operator& o, Operand lo, Operand ro) {
  const Value& l = lo.value();
  const Value& r = ro.value();
  return std::visit(
      [&](const auto& op) -> Result<Value> {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, Op::Or> || std::is_same_v<T, Op::Tco>) {
          return operate_or(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::And>) {
          return operate_and(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::Nco>) {
          return is_none_or_null(l) ? ro.take() : lo.take();
        } else if constexpr (std::is_same_v<T, Op::Add>) {
          return value_try_add(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::Sub>) {
          return value_try_sub(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::Mul>) {
          return value_try_mul(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::Div>) {
          return value_try_div(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::Pow>) {
          return value_try_pow(lo.take(), ro.take());
        } else if constexpr (std::is_same_v<T, Op::Equal>) {
          return Value(value_equal(l, r));
        } else if constexpr (std::is_same_v<T, Op::Exact>) {
          return Value(value_eq(l, r));
        } else if constexpr (std::is_same_v<T, Op::NotEqual>) {
          return Value(!value_equal(l, r));
        } else if constexpr (std::is_same_v<T, Op::AllEqual>) {
          return operate_all_equal(l, r);
        } else if constexpr (std::is_same_v<T, Op::AnyEqual>) {
          return operate_any_equal(l, r);
        } else if constexpr (std::is_same_v<T, Op::Like>) {
          return Value(value_fuzzy(l, r));
        } else if constexpr (std::is_same_v<T, Op::NotLike>) {
          return Value(!value_fuzzy(l, r));
        } else if constexpr (std::is_same_v<T, Op::AllLike>) {
          return operate_all_like(l, r);
        } else if constexpr (std::is_same_v<T, Op::AnyLike>) {
          return operate_any_like(l, r);
        } else if constexpr (std::is_same_v<T, Op::LessThan>) {
          return ordering(l, r, [](auto c) { return c < 0; });
        } else if constexpr (std::is_same_v<T, Op::LessThanOrEqual>) {
          return ordering(l, r, [](auto c) { return c <= 0; });
        } else if constexpr (std::is_same_v<T, Op::MoreThan>) {
          return ordering(l, r, [](auto c) { return c > 0; });
        } else if constexpr (std::is_same_v<T, Op::MoreThanOrEqual>) {
          return ordering(l, r, [](auto c) { return c >= 0; });
        } else if constexpr (std::is_same_v<T, Op::Contain>) {
          return Value(TRY(value_contains(l, r)));
        } else if constexpr (std::is_same_v<T, Op::NotContain>) {
          return Value(!TRY(value_contains(l, r)));
        } else if constexpr (std::is_same_v<T, Op::ContainAll>) {
          return operate_contain_all(l, r);
        } else if constexpr (std::is_same_v<T, Op::ContainAny>) {
          return operate_contain_any(l, r);
        } else if constexpr (std::is_same_v<T, Op::ContainNone>) {
          return operate_contain_none(l, r);
        } else if constexpr (std::is_same_v<T, Op::Inside>) {
          return Value(TRY(value_contains(r, l)));
        } else if constexpr (std::is_same_v<T, Op::NotInside>) {
          return Value(!TRY(value_contains(r, l)));
        } else if constexpr (std::is_same_v<T, Op::AllInside>) {
          return operate_all_inside(l, r);
        } else if constexpr (std::is_same_v<T, Op::AnyInside>) {
          return operate_any_inside(l, r);
        } else if constexpr (std::is_same_v<T, Op::NoneInside>) {
          return operate_none_inside(l, r);
        } else if constexpr (std::is_same_v<T, Op::Outside> || std::is_same_v<T, Op::Intersects>) {
          constexpr bool kOutside = std::is_same_v<T, Op::Outside>;
          const auto* a = std::get_if<Geometry>(&l.variant());
          const auto* b = std::get_if<Geometry>(&r.variant());
          if (a == nullptr || b == nullptr) return Value(kOutside);
          const bool meet = TRY(geometry_intersects(*a, *b));
          return Value(kOutside ? !meet : meet);
        } else {
          // Neg, Not, Inc, Dec, Ext: no two-operand evaluation; MATCHES and KNN are tested
          // before their operands are computed.
          return no_evaluation(o, "a two-operand");
        }
      },
      static_cast<const OperatorVariant&>(o));
}

// An addition with a parameter for an operand: two texts are joined into one text of their
// exact size, with no copy of a parameter held in place; anything else is added as ever. Nothing
// is returned when neither operand names a parameter.
Result<std::optional<Value>> add_in_place(const Expression::Binary& e, const dbs::Frame& frame) {
  if (in_place_param(e.l) == nullptr && in_place_param(e.r) == nullptr) return std::optional<Value>();
  // In the order of evaluation.
  Operand l = TRY(operand_of(e.l, frame));
  Operand r = TRY(operand_of(e.r, frame));
  const auto* ls = std::get_if<Strand>(&l.value().variant());
  const auto* rs = std::get_if<Strand>(&r.value().variant());
  if (ls != nullptr && rs != nullptr) return std::optional<Value>(TRY(value_join_texts(*ls, *rs)));
  return std::optional<Value>(TRY(value_try_add(l.take(), r.take())));
}

// Whether the operator computes its right operand only after judging its left one.
bool short_circuits(const Operator& o) {
  return std::holds_alternative<Op::Or>(o) || std::holds_alternative<Op::Tco>(o) || std::holds_alternative<Op::And>(o) ||
         std::holds_alternative<Op::Nco>(o);
}

Result<Value> binary(const Expression::Binary& e, const dbs::Frame& frame) {
  if (std::holds_alternative<Op::Add>(e.o)) {
    if (std::optional<Value> added = TRY(add_in_place(e, frame))) return std::move(*added);
  } else if (!short_circuits(e.o) && (in_place_param(e.l) != nullptr || in_place_param(e.r) != nullptr)) {
    // In the order of evaluation.
    Operand l = TRY(operand_of(e.l, frame));
    Operand r = TRY(operand_of(e.r, frame));
    return apply(e.o, std::move(l), std::move(r));
  }
  Value l = TRY(compute(e.l, frame));
  const bool stop = std::visit(
      [&](const auto& op) {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, Op::Or> || std::is_same_v<T, Op::Tco>) {
          return l.is_truthy();
        } else if constexpr (std::is_same_v<T, Op::And>) {
          return !l.is_truthy();
        } else if constexpr (std::is_same_v<T, Op::Nco>) {
          return !is_none_or_null(l);
        } else {
          return false;
        }
      },
      static_cast<const OperatorVariant&>(e.o));
  if (stop) return l;
  Value r = TRY(compute(e.r, frame));
  return apply(e.o, Operand::of(std::move(l)), Operand::of(std::move(r)));
}

// A KNN condition: both operands are computed (their errors count), then the executor of the
// record's table answers whether the record is among the nearest.
Result<Value> knn_binary(const Expression& expr, const Expression::Binary& e, const dbs::Frame& frame) {
  (void)TRY(compute(e.l, frame));
  (void)TRY(compute(e.r, frame));
  const CurrentDoc* doc = frame.doc();
  if (doc == nullptr || !doc->rid.has_value()) return Value(false);
  std::shared_ptr<idx::QueryExecutor> executor;
  if (const auto& current = frame.ctx().query_executor(); current && current->table() == doc->rid->tb) {
    executor = current;
  } else if (const auto* planner = frame.ctx().query_planner()) {
    executor = TRY(dbs::planner_executor_for_table(*planner, doc->rid->tb));
  }
  if (!executor) return Value(false);
  if (doc->ir && executor->is_iterator_condition(*doc->ir, expr)) return Value(true);
  return Value(TRY(executor->record_in_knn(frame, *doc->rid, expr)));
}

}  // namespace binary_ops
}  // namespace

Result<sql::Value> expression_compute(const sql::Expression& expr, const dbs::Frame& frame) {
  using namespace sql;
  using namespace binary_ops;
  if (const auto* u = std::get_if<Expression::Unary>(&expr)) return unary(*u, frame);
  const auto& b = std::get<Expression::Binary>(expr);
  if (std::holds_alternative<Op::Matches>(b.o)) return matches_compute(expr, b, frame);
  if (std::holds_alternative<Op::Knn>(b.o)) return knn_binary(expr, b, frame);
  return binary(b, frame);
}

}  // namespace tolvane::eval
