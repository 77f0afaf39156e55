// SetStatement: LET $name = what.
#pragma once

#include <string>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct SetStatement {
  std::string name;
  Value what;
  bool operator==(const SetStatement&) const = default;

  // Refuses the protected names "auth", "scope", "token" and "session" (InvalidParam), compared
  // whole and case-sensitively, without evaluating anything; otherwise the value of `what`. Stores
  // nothing: the executor keeps the value under the name (engine/sql/ast/statements/set.cpp).
  std::expected<Value, EngineError> compute(const dbs::Context& ctx, const dbs::Options& opt,
                                            kvs::SharedTransaction& txn, const CurrentDoc* doc) const;
  // Whether computing it may write: whether `what` may (engine/sql/ast/writeable.cpp).
  bool writeable() const;
};

}  // namespace tolvane::sql
