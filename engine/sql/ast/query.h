// Query: a list of statements carried inside a value; Statements: the list itself. Only the lists
// are declared here so that value.h can hold a Query in place; Statement is in statement.h, which
// is where the special members are defined.
#pragma once

#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Statements {
  std::vector<Statement> statements;

  Statements();
  Statements(std::vector<Statement> statements);  // NOLINT: implicit, it is its list
  Statements(const Statements&);
  Statements(Statements&&) noexcept;
  Statements& operator=(const Statements&);
  Statements& operator=(Statements&&) noexcept;
  ~Statements();

  bool operator==(const Statements&) const;
};

struct Query {
  Statements value;
  bool operator==(const Query&) const = default;
};

}  // namespace tolvane::sql
