/*
 * Finds the element kind of a list kind by stripping options and then looking for an array, a set
 * or an either. Members of an either are treated the same way, and a nested either goes through
 * the function again.
 */
#include "engine/sql/value/kind_inner.h"

namespace tolvane::sql {

std::optional<Kind> kind_inner(const Kind& kind) {
  // Options nest without limit in a built value: walk them in a loop, not by recursion.
  const Kind* k = &kind;
  while (const auto* o = std::get_if<Kind::Option>(k)) k = &*o->kind;
  if (const auto* a = std::get_if<Kind::Array>(k)) return Kind(*a->kind);
  if (const auto* s = std::get_if<Kind::Set>(k)) return Kind(*s->kind);
  if (const auto* e = std::get_if<Kind::Either>(k)) {
    Kind::Either inner;
    for (const Kind& member : e->kinds) {
      const Kind* m = &member;
      while (const auto* o = std::get_if<Kind::Option>(m)) m = &*o->kind;
      if (const auto* a = std::get_if<Kind::Array>(m)) {
        inner.kinds.push_back(*a->kind);
      } else if (const auto* s = std::get_if<Kind::Set>(m)) {
        inner.kinds.push_back(*s->kind);
      } else if (std::holds_alternative<Kind::Either>(*m)) {
        // The nested result is added as a single Either member, not flattened, and is left out
        // when it has no element kinds.
        if (auto nested = kind_inner(*m)) inner.kinds.push_back(std::move(*nested));
      }
    }
    if (inner.kinds.empty()) return std::nullopt;
    return Kind(std::move(inner));
  }
  return std::nullopt;
}

}  // namespace tolvane::sql
