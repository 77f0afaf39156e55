// LiveStatement: LIVE SELECT ..., with its registration: its id, the node it runs on, the
// session and authentication it was started with.
#pragma once

#include <optional>

#include "engine/iam/auth.h"
#include "engine/sql/cond.h"
#include "engine/sql/fetch.h"
#include "engine/sql/field.h"
#include "engine/sql/uuid.h"
#include "engine/sql/value.h"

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
