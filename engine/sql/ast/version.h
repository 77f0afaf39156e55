// Version: the VERSION clause of SELECT, a datetime.
#pragma once

#include "engine/sql/value/datetime.h"

namespace tolvane::sql {

struct Version {
  Datetime value;
  bool operator==(const Version&) const = default;
};

}  // namespace tolvane::sql
