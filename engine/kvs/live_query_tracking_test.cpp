/*
 * Checks that a tracking key takes its names and id from its inputs, and that the table outweighs
 * the id in its order.
 */
#include "engine/kvs/live_query_tracking.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/statements/live.h"
#include "engine/sql/value/table.h"

namespace tolvane::kvs {
namespace engine_kvs_live_query_tracking_test {

sql::LiveStatement live_on(std::string table, std::uint8_t id) {
  sql::LiveStatement lv;
  lv.what = sql::Value(sql::Table{std::move(table)});
  // Fills the whole id with one value, so ids made from 1 and 2 already differ, and are ordered,
  // at their first byte.
  lv.id.bytes.fill(id);
  return lv;
}

TEST(LiveQueryTrackingKey, NamesTheTableByItsTextAndDiffersOnlyInTheId) {
  const auto a = live_query_tracking_key("test", "app", live_on("person", 1));
  EXPECT_EQ(a.ns, "test");
  EXPECT_EQ(a.db, "app");
  EXPECT_EQ(a.tb, "person");
  const auto b = live_query_tracking_key("test", "app", live_on("person", 2));
  EXPECT_NE(a, b);
  EXPECT_EQ((LiveQueryTrackingKey{b.ns, b.db, b.tb, a.id}), a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, live_query_tracking_key("test", "app", live_on("q", 0)));  // table before id
}

}  // namespace engine_kvs_live_query_tracking_test
}  // namespace tolvane::kvs
