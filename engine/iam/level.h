// Level: where an actor is defined, No, Root, Namespace (ns), Database (ns, db) or Scope (ns, db,
// sc), in this order.
#pragma once

#include <string>
#include <variant>

#include "engine/sql/arm.h"

namespace tolvane::iam {

namespace arms::level {
TOLVANE_UNIT(No);
TOLVANE_UNIT(Root);
struct Namespace {
  std::string ns;
  bool operator==(const Namespace&) const = default;
};
struct Database {
  std::string ns;
  std::string db;
  bool operator==(const Database&) const = default;
};
struct Scope {
  std::string ns;
  std::string db;
  std::string sc;
  bool operator==(const Scope&) const = default;
};
}  // namespace arms::level

struct Level : std::variant<arms::level::No, arms::level::Root, arms::level::Namespace,
                            arms::level::Database, arms::level::Scope> {
  using No = arms::level::No;
  using Root = arms::level::Root;
  using Namespace = arms::level::Namespace;
  using Database = arms::level::Database;
  using Scope = arms::level::Scope;
  using variant::variant;
  bool operator==(const Level&) const = default;
};

}  // namespace tolvane::iam
