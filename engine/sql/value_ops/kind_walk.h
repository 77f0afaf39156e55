// The walk of a Kind shared by the strict coercion (coerce.h) and the lenient conversion of casts
// (engine/eval/convert.h): both treat option, either, set and array kinds alike and differ only in
// what a leaf kind accepts.
//
//   option<k>      NONE stays NONE; anything else (NULL too) goes to k
//   k1 | k2 ...    each member in order on the value as it was given; the first success wins; a
//                  refusal tries the next member, any other failure ends the trial; when all refuse
//                  (or there are none) the given value is refused
//   set<k, n>      an array only ("array" otherwise), its repeats removed first (array_uniq)
//   array<k, n>    an array only; each element goes to k in order, the first failure ends it;
//                  with a maximum n, more than n converted elements is LengthInvalid
//                  (kind "set<k, n>" / "array<k, n>", size the count), tested after the elements
//
// A refusal carries the value that was refused (the innermost one: an element of an array) and
// the word of the rule that refused it; the caller renames it after the whole kind and turns it
// into its own error (CoerceTo or ConvertTo). Every other failure passes up unchanged.
// Pure; any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "engine/err/result.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/array_uniq.h"

namespace tolvane::sql {

// A value the rule of a kind does not take, handed back whole.
struct KindRefusal {
  Value from;
  std::string into;
};

using KindMiss = std::variant<KindRefusal, EngineError>;
using KindStep = std::expected<Value, KindMiss>;

inline std::unexpected<KindMiss> kind_refuse(Value from, std::string into) {
  return std::unexpected<KindMiss>(KindRefusal{std::move(from), std::move(into)});
}
inline std::unexpected<KindMiss> kind_fail(EngineError error) {
  return std::unexpected<KindMiss>(std::move(error));
}

// Whether a refusal under `kind` may name an element rather than the value itself.
inline bool kind_reaches_elements(const Kind& kind) {
  if (std::holds_alternative<Kind::Set>(kind) || std::holds_alternative<Kind::Array>(kind)) return true;
  if (const auto* o = std::get_if<Kind::Option>(&kind)) return kind_reaches_elements(*o->kind);
  if (const auto* e = std::get_if<Kind::Either>(&kind)) {
    for (const Kind& k : e->kinds) {
      if (kind_reaches_elements(k)) return true;
    }
  }
  return false;
}

// `leaf(Value, const Kind&) -> KindStep` decides every kind but option, either, set and array.
template <class Leaf>
KindStep kind_walk(Value value, const Kind& kind, const Leaf& leaf) {
  if (const auto* o = std::get_if<Kind::Option>(&kind)) {
    if (std::holds_alternative<Value::None>(value.variant())) return value;
    return kind_walk(std::move(value), *o->kind, leaf);
  }
  if (const auto* e = std::get_if<Kind::Either>(&kind)) {
    for (const Kind& member : e->kinds) {
      // A member that may refuse an element of the value would hand back only that element, so it
      // is tried on a copy and the value stays whole for the next member.
      const bool keep = kind_reaches_elements(member);
      KindStep step = keep ? kind_walk(value, member, leaf) : kind_walk(std::move(value), member, leaf);
      if (step) return step;
      auto* refusal = std::get_if<KindRefusal>(&step.error());
      if (refusal == nullptr) return step;
      if (!keep) value = std::move(refusal->from);
    }
    return kind_refuse(std::move(value), display(kind));
  }
  const auto* set = std::get_if<Kind::Set>(&kind);
  const auto* array = std::get_if<Kind::Array>(&kind);
  if (set == nullptr && array == nullptr) return leaf(std::move(value), kind);
  auto* list = std::get_if<Array>(&value.variant());
  if (list == nullptr) return kind_refuse(std::move(value), "array");
  const Kind& inner = set != nullptr ? *set->kind : *array->kind;
  const std::optional<std::uint64_t>& max = set != nullptr ? set->max : array->max;
  Array elements = set != nullptr ? array_uniq(std::move(*list)) : std::move(*list);
  for (Value& element : elements.values) element = TRY(kind_walk(std::move(element), inner, leaf));
  if (max && elements.values.size() > *max) {
    const std::string head = set != nullptr ? "set<" : "array<";
    return kind_fail(err::LengthInvalid{head + display(inner) + ", " + std::to_string(*max) + ">",
                                        elements.values.size()});
  }
  return Value(std::move(elements));
}

}  // namespace tolvane::sql
