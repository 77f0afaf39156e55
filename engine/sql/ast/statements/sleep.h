// SleepStatement: SLEEP duration.
#pragma once

#include <expected>

#include "engine/sql/value/duration.h"

namespace tolvane {
class EngineError;
}
namespace tolvane::dbs {
class Context;
class Options;
}  // namespace tolvane::dbs
namespace tolvane::kvs {
class SharedTransaction;
}

namespace tolvane::sql {

struct Value;
struct CurrentDoc;

struct SleepStatement {
  Duration duration;
  bool operator==(const SleepStatement&) const = default;

  // Waits for `duration`, cut short by the context's deadline, and yields NONE; the actor must be
  // allowed to edit tables at root level. A wait ended by the deadline is not an error here (the
  // executor reports the timeout); one ended by cancelling the context is QueryCancelled. Holds
  // no transaction lock while it waits (engine/sql/ast/statements/sleep.cpp).
  std::expected<Value, EngineError> compute(const dbs::Context& ctx, const dbs::Options& opt,
                                            kvs::SharedTransaction& txn, const CurrentDoc* doc) const;
};

}  // namespace tolvane::sql
