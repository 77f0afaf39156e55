// Field: one item of a projection, All (*) or Single {expr, alias}; Fields: the projection, a list
// of fields and the flag of the single-value form (SELECT VALUE).
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "engine/sql/arm.h"
#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

namespace arms::field {
TOLVANE_UNIT(All);
struct Single {
  Value expr;
  std::optional<Idiom> alias;
  bool operator==(const Single&) const = default;
};
}  // namespace arms::field

struct Field : std::variant<arms::field::All, arms::field::Single> {
  using All = arms::field::All;
  using Single = arms::field::Single;
  using variant::variant;
  bool operator==(const Field&) const = default;
};

struct Fields {
  std::vector<Field> fields;
  bool single = false;
  bool operator==(const Fields&) const = default;
};

}  // namespace tolvane::sql
