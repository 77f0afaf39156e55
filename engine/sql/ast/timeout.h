// Timeout: the TIMEOUT clause of a statement, a duration.
#pragma once

#include "engine/sql/value/duration.h"

namespace tolvane::sql {

struct Timeout {
  Duration value;
  bool operator==(const Timeout&) const = default;
};

}  // namespace tolvane::sql
