// Permission: None, Full or Specific (a condition), in this order; Permissions: one permission for
// each of select, create, update and delete.
#pragma once

#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

namespace arms::permission {
TOLVANE_UNIT(None);
TOLVANE_UNIT(Full);
struct Specific {
  Value value;
  bool operator==(const Specific&) const = default;
};
}  // namespace arms::permission

struct Permission
    : std::variant<arms::permission::None, arms::permission::Full, arms::permission::Specific> {
  using None = arms::permission::None;
  using Full = arms::permission::Full;
  using Specific = arms::permission::Specific;
  using variant::variant;
  bool operator==(const Permission&) const = default;
};

// `delete_` is the delete permission (the trailing underscore keeps it apart from the keyword;
// field tables drop it from the name).
struct Permissions {
  Permission select;
  Permission create;
  Permission update;
  Permission delete_;
  bool operator==(const Permissions&) const = default;
};

}  // namespace tolvane::sql
