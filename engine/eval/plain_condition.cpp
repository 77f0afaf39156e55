#include "engine/eval/plain_condition.h"

#include <compare>
#include <cstdint>
#include <string>
#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/read_in_place.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/operate.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::eval {
namespace {

// Values that compute to themselves at any depth left: computing one is a copy.
bool scalar(const sql::Value& v) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> ||
               std::is_same_v<T, bool> || std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> ||
               std::is_same_v<T, sql::Duration> || std::is_same_v<T, sql::Datetime> ||
               std::is_same_v<T, sql::Uuid> || std::is_same_v<T, sql::Bytes>;
      },
      v.variant());
}

// A scalar, or a record id of a number or text id, which computes to itself at one level.
bool plain(const sql::Value& v) {
  if (const auto* t = std::get_if<sql::Thing>(&v.variant())) {
    return std::holds_alternative<std::int64_t>(t->id) || std::holds_alternative<std::string>(t->id);
  }
  return scalar(v);
}

// The one field a path of one field part names, or null.
const sql::Part::Field* one_field(const sql::Value& v) {
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  if (idiom == nullptr || idiom->parts.size() != 1) return nullptr;
  return std::get_if<sql::Part::Field>(&idiom->parts.front());
}

// The value the other side of the comparison computes to, where the general road only copies it:
// a plain literal, or a parameter or fields over one read in place (read_in_place.h), holding a
// plain value. Null otherwise.
const sql::Value* read_in_place(const sql::Value& v, const dbs::Frame& frame, const dbs::Options& inner) {
  if (plain(v)) return &v;
  const sql::Value* at = value_read_in_place(v, frame, inner);
  return at != nullptr && plain(*at) ? at : nullptr;
}

// An ordering operator as the general road applies it (expression_compute.cpp): NONE or NULL on
// either side holds, an unordered pair does not.
bool ordering_holds(const sql::Operator& o, const sql::Value& l, const sql::Value& r) {
  const auto none_or_null = [](const sql::Value& v) {
    return std::holds_alternative<sql::Value::None>(v.variant()) || std::holds_alternative<sql::Value::Null>(v.variant());
  };
  if (none_or_null(l) || none_or_null(r)) return true;
  const std::partial_ordering c = sql::value_partial_cmp(l, r);
  if (c == std::partial_ordering::unordered) return false;
  if (std::holds_alternative<sql::Operator::LessThan>(o)) return c < 0;
  if (std::holds_alternative<sql::Operator::LessThanOrEqual>(o)) return c <= 0;
  if (std::holds_alternative<sql::Operator::MoreThan>(o)) return c > 0;
  return c >= 0;
}

// The general road computes the condition (one level), each side (a second: the field's read, the
// parameter held in place, the path over it) and the value read (a third when it is not plain);
// within these levels it cannot run out. A parameter is judged plain at the depth the path over it
// is read.
constexpr unsigned kLevels = 3;
constexpr std::uint8_t kParamLevels = 2;

}  // namespace

std::optional<bool> plain_condition_holds(const sql::Value& cond, const dbs::Frame& frame) {
  const auto* boxed = std::get_if<Box<sql::Expression>>(&cond.variant());
  if (boxed == nullptr) return std::nullopt;
  const auto* b = std::get_if<sql::Expression::Binary>(&**boxed);
  if (b == nullptr) return std::nullopt;
  const bool equal = std::holds_alternative<sql::Operator::Equal>(b->o);
  const bool ordered = std::holds_alternative<sql::Operator::LessThan>(b->o) ||
                       std::holds_alternative<sql::Operator::LessThanOrEqual>(b->o) ||
                       std::holds_alternative<sql::Operator::MoreThan>(b->o) ||
                       std::holds_alternative<sql::Operator::MoreThanOrEqual>(b->o);
  if (!equal && !ordered && !std::holds_alternative<sql::Operator::NotEqual>(b->o)) return std::nullopt;
  // The field on either side; on the left where both sides name one.
  const sql::Part::Field* field = one_field(b->l);
  const bool field_left = field != nullptr;
  if (!field_left) field = one_field(b->r);
  if (field == nullptr) return std::nullopt;
  const CurrentDoc* doc = frame.doc();
  if (doc == nullptr) return std::nullopt;
  const auto* object = std::get_if<sql::Object>(&doc->value().variant());
  if (object == nullptr) return std::nullopt;
  if (static_cast<unsigned>(frame.opt().depth()) + kLevels > cnf::max_computation_depth()) return std::nullopt;
  const auto inner = frame.opt().dive(kParamLevels);
  if (!inner) return std::nullopt;
  const sql::Value* other = read_in_place(field_left ? b->r : b->l, frame, *inner);
  if (other == nullptr) return std::nullopt;
  // The path read holds one frame of its own; past the bound it fails, as the general road does.
  const sql::path_detail::FrameGuard guard;
  if (!guard.ok()) return std::nullopt;
  static const sql::Value kNone;
  const auto found = object->entries.find(field->name.value);
  const sql::Value& value = found == object->entries.end() ? kNone : found->second;
  if (!plain(value)) return std::nullopt;
  const sql::Value& l = field_left ? value : *other;
  const sql::Value& r = field_left ? *other : value;
  if (ordered) return ordering_holds(b->o, l, r);
  const bool same = sql::value_equal(l, r);
  return equal ? same : !same;
}

}  // namespace tolvane::eval
