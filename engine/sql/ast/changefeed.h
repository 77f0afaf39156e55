// ChangeFeed: the CHANGEFEED setting of a database or table, the retention of its entries.
#pragma once

#include "engine/sql/value/duration.h"

namespace tolvane::sql {

struct ChangeFeed {
  Duration expiry;
  bool operator==(const ChangeFeed&) const = default;
};

}  // namespace tolvane::sql
