// AnalyzeStatement: ANALYZE INDEX index ON table; one kind, Idx (table, index).
#pragma once

#include <variant>

#include "engine/sql/value/ident.h"

namespace tolvane::sql {

namespace arms::analyze {
struct Idx {
  Ident table;
  Ident index;
  bool operator==(const Idx&) const = default;
};
}  // namespace arms::analyze

struct AnalyzeStatement : std::variant<arms::analyze::Idx> {
  using Idx = arms::analyze::Idx;
  using variant::variant;
  bool operator==(const AnalyzeStatement&) const = default;
};

}  // namespace tolvane::sql
