// The key under which the datastore tracks a live query that a committed transaction registered:
// namespace, database, the watched table and the live query's id.
//
// The table is the query-language text of the LIVE statement's target (a live query on table
// person: "person"). Ordered by namespace, database, table (bytes), then id. Plain value; any
// thread.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "engine/sql/fwd.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::kvs {

struct LiveQueryTrackingKey {
  std::string ns;
  std::string db;
  std::string tb;
  sql::Uuid id;
  friend bool operator==(const LiveQueryTrackingKey&, const LiveQueryTrackingKey&) = default;
  friend std::strong_ordering operator<=>(const LiveQueryTrackingKey& a, const LiveQueryTrackingKey& b);
};

// The key of a live query registered in namespace `ns` and database `db`; copies the names.
LiveQueryTrackingKey live_query_tracking_key(std::string_view ns, std::string_view db,
                                             const sql::LiveStatement& live);

}  // namespace tolvane::kvs
