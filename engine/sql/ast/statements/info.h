// InfoStatement: INFO FOR ROOT | NS | DB | SCOPE name | TABLE name | USER name [ON level].
#pragma once

#include <optional>
#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/value/ident.h"

namespace tolvane::sql {

namespace arms::info {
TOLVANE_UNIT(Root);
TOLVANE_UNIT(Ns);
TOLVANE_UNIT(Db);
// Has the same shape as Tb but is a separate type, so the variant can tell a scope from a table of
// the same name.
struct Sc {
  Ident name;
  bool operator==(const Sc&) const = default;
};
struct Tb {
  Ident name;
  bool operator==(const Tb&) const = default;
};
struct User {
  Ident name;
  // Empty when no ON level was written; an empty level compares unequal to every given one.
  std::optional<Base> base;
  bool operator==(const User&) const = default;
};
}  // namespace arms::info

struct InfoStatement : std::variant<arms::info::Root, arms::info::Ns, arms::info::Db,
                                    arms::info::Sc, arms::info::Tb, arms::info::User> {
  using Root = arms::info::Root;
  using Ns = arms::info::Ns;
  using Db = arms::info::Db;
  using Sc = arms::info::Sc;
  using Tb = arms::info::Tb;
  using User = arms::info::User;
  using variant::variant;
  // Compares the held alternative first, then its fields: Sc{"a"} and Tb{"a"} are unequal although
  // both hold the name "a".
  bool operator==(const InfoStatement&) const = default;
};

}  // namespace tolvane::sql
