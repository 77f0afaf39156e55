// SleepStatement: SLEEP duration.
#pragma once

#include "engine/sql/value/duration.h"

namespace tolvane::sql {

struct SleepStatement {
  Duration duration;
  bool operator==(const SleepStatement&) const = default;
};

}  // namespace tolvane::sql
