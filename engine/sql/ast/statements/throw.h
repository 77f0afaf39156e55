// ThrowStatement: THROW error.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct ThrowStatement {
  Value error;
  bool operator==(const ThrowStatement&) const = default;

  // Always fails: Thrown carrying the raw text of the computed `error` (a string without quotes),
  // or the error of computing it (engine/sql/ast/statements/throw.cpp).
  std::expected<Value, EngineError> compute(const dbs::Context& ctx, const dbs::Options& opt,
                                            kvs::SharedTransaction& txn, const CurrentDoc* doc) const;
};

}  // namespace tolvane::sql
