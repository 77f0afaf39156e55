// Base: the level a definition belongs to, Root, Ns, Db or Sc (a scope name), in this order.
#pragma once

#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/value/ident.h"

namespace tolvane::sql {

namespace arms::base {
TOLVANE_UNIT(Root);
TOLVANE_UNIT(Ns);
TOLVANE_UNIT(Db);
struct Sc {
  Ident name;
  bool operator==(const Sc&) const = default;
};
}  // namespace arms::base

struct Base : std::variant<arms::base::Root, arms::base::Ns, arms::base::Db, arms::base::Sc> {
  using Root = arms::base::Root;
  using Ns = arms::base::Ns;
  using Db = arms::base::Db;
  using Sc = arms::base::Sc;
  using variant::variant;
  bool operator==(const Base&) const = default;
};

}  // namespace tolvane::sql
