// Level: where an actor was authenticated or a resource lives: No, Root, Namespace (ns), Database
// (ns, db) or Scope (ns, db, sc), in this fixed order (its stored and serialised form depend on it).
//
// No marks the absence of a level: an actor at No is anonymous. Root, namespace, database and scope
// form a chain: a namespace lies below Root, a database below its namespace, a scope below its
// database. Levels compare by their parts, never by their text: the text inserts the names as they
// are, so the namespace `a/db:b` and the database b of namespace a read the same yet are different
// levels. Plain value; thread-compatible.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

  bool is_no() const { return index() == 0; }

  // "No", "Root", "Namespace", "Database" or "Scope".
  std::string_view type_name() const;

  // The level one step up: Root for a namespace, the namespace of a database, the database of a
  // scope; none for No and Root.
  std::optional<Level> parent() const;

  // Whether this level is `ancestor` itself or lies below it in the chain Root, namespace,
  // database, scope. No is within No only, and nothing else is within No.
  bool is_within(const Level& ancestor) const;

  // "No", "/", "/ns:app/", "/ns:app/db:main/", "/ns:app/db:main/scope:web/": the names unescaped.
  std::string to_string() const;
};

}  // namespace tolvane::iam
