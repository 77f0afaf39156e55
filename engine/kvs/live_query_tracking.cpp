/*
 * Builds and orders tracking keys, taking the table from the LIVE statement's target as
 * query-language text.
 */
#include "engine/kvs/live_query_tracking.h"

#include <tuple>

#include "engine/sql/text/display.h"
#include "engine/sql/ast/statements/live.h"

namespace tolvane::kvs {

std::strong_ordering operator<=>(const LiveQueryTrackingKey& a, const LiveQueryTrackingKey& b) {
  // Ids are compared as byte arrays, first byte first, and only when all three names are equal.
  return std::tie(a.ns, a.db, a.tb, a.id.bytes) <=> std::tie(b.ns, b.db, b.tb, b.id.bytes);
}

LiveQueryTrackingKey live_query_tracking_key(std::string_view ns, std::string_view db,
                                             const sql::LiveStatement& live) {
  return LiveQueryTrackingKey{std::string(ns), std::string(db), sql::display(live.what), live.id};
}

}  // namespace tolvane::kvs
