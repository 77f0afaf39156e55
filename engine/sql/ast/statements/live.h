// LiveStatement: LIVE SELECT ..., with its registration: its id, the node it runs on, the
// session and authentication it was started with.
#pragma once

#include <optional>

#include "engine/iam/types/auth.h"
#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/value/uuid.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct LiveStatement {
  Uuid id;
  Uuid node;
  Fields expr;
  Value what;
  std::optional<Cond> cond;
  std::optional<Fetchs> fetch;
  std::optional<Uuid> archived;
  std::optional<Value> session;
  std::optional<iam::Auth> auth;
  bool operator==(const LiveStatement&) const = default;
};

}  // namespace tolvane::sql
