// KillStatement: KILL id (a live query id).
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct KillStatement {
  Value id;
  bool operator==(const KillStatement&) const = default;
};

}  // namespace tolvane::sql
