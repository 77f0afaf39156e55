/*
 * Exercises the bookkeeping operations on the store of the ClusterStore fixture. Some tests seed
 * entries through the fixture's helpers and then begin a transaction to list them; others write
 * through the operations themselves and read back inside the same transaction. Failures are
 * compared by error kind or by full message, so a change of wording shows up here as well.
 */
#include "engine/kvs/cluster_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/key/table.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/cache_entry.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/util/log.h"
#include "testing/cluster_store.h"

namespace tolvane::kvs {
namespace engine_kvs_cluster_entries_test {

using cluster_testing::id;
using cluster_testing::id_text;
using cluster_testing::live;

class ClusterEntries : public cluster_testing::ClusterStore {};

// Gives the same reading on every call, so a test can expect an exact registration time.
Clock fixed(std::uint64_t ms) {
  return [ms] { return Timestamp{ms}; };
}

// Shortens each heartbeat to a line such as "10 C", so that one comparison covers both content and
// order.
std::vector<std::string> hb_lines(const std::vector<key::Hb>& hbs) {
  std::vector<std::string> out;
  for (const auto& hb : hbs) out.push_back(std::to_string(hb.hb) + " " + cluster_testing::letter(hb.nd));
  return out;
}

TEST_F(ClusterEntries, HeartbeatsAtOrBeforeTheTimeInKeyOrder) {
  // Seeded out of order, with B before A at time 20, so the expected order can only come from the
  // keys.
  heartbeat(20, 'B');
  heartbeat(10, 'C');
  heartbeat(20, 'A');
  heartbeat(21, 'A');
  // Close to the top of the 64-bit range, to check that the end of the range still works for very
  // large times.
  heartbeat(UINT64_MAX - 1, 'D');
  Transaction tx = begin();
  struct Case {
    std::uint64_t t;
    std::uint32_t batch;
    std::vector<std::string> want;
  };
  // Time 9 falls just short of the first heartbeat, 10 shows that the bound is inclusive, and 20
  // must leave out 21. The last case needs at least three scans, with five heartbeats in batches
  // of two.
  const std::vector<Case> cases = {
      {9, 1000, {}},
      {10, 1000, {"10 C"}},
      {20, 1000, {"10 C", "20 A", "20 B"}},
      {20, 1, {"10 C", "20 A", "20 B"}},  // paged one by one
      {UINT64_MAX - 1, 2, {"10 C", "20 A", "20 B", "21 A", "18446744073709551614 D"}},
  };
  for (const Case& c : cases) {
    auto got = scan_heartbeats(tx, Timestamp{c.t}, c.batch);
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    EXPECT_EQ(hb_lines(*got), c.want) << c.t << "/" << c.batch;
  }
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(ClusterEntries, AnUndecodableHeartbeatKeyFailsTheListing) {
  heartbeat(10, 'A');
  // The prefix and the time 20 are well formed, which puts the key inside the range up to 100, but
  // the node id breaks off after two bytes. The good heartbeat at 10 is read first and still isn't
  // returned.
  raw({'/', '!', 'h', 'b', 0, 0, 0, 0, 0, 0, 0, 20, '/', 1, 2}, {});
  Transaction tx = begin();
  auto got = scan_heartbeats(tx, Timestamp{100}, 1000);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), EngineErrorKind::Decode);
  EXPECT_EQ(got.error().to_string(), "Key decoding error: failed to fill whole buffer");
}

TEST_F(ClusterEntries, NodeLiveQueriesOfOneNodeOnly) {
  // q is stored before p, yet p is expected first, since the listing follows key order.
  node_lq('A', 'q', "person");
  node_lq('A', 'p', "room");
  node_lq('B', 'r', "person");
  Transaction tx = begin();
  // One batch size forces paging between the two entries; the other has room for both at once.
  for (std::uint32_t batch : {1u, 100000u}) {
    auto got = scan_node_live_queries(tx, id('A'), batch);
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0], (LqValue{id('A'), "test", "test", "room", id('p')}));
    EXPECT_EQ((*got)[1], (LqValue{id('A'), "test", "test", "person", id('q')}));
  }
  // A node without live queries gives an empty list, not an error.
  auto none = scan_node_live_queries(tx, id('C'), 10);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(ClusterEntries, ANodeLiveQueryValueThatIsNotTextFailsTheListing) {
  key::Lq k;
  k.nd = id('A');
  k.lq = id('q');
  k.ns = "test";
  k.db = "test";
  // 0xC3 opens a two-byte UTF-8 character whose second byte is absent. The key itself is valid, so
  // the failure comes from the value.
  raw(k.encode().value(), {0xC3});
  Transaction tx = begin();
  auto scanned = scan_node_live_queries(tx, id('A'), 10);
  auto all = all_ndlq(tx, id('A'));
  // The paged and the single-read listing decode through the same helper, so both must give the
  // same message.
  for (const auto* r : {&scanned, &all}) {
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error().to_string(),
              "Internal database error: Failed to decode a value while reading LQ: incomplete utf-8 byte sequence "
              "from index 0");
  }
}

TEST_F(ClusterEntries, ConditionalLiveQueryWrite) {
  Transaction tx = begin();
  const auto s = live('q', 'A');
  // Differs from `s` only in its archived field. The id is unchanged, so both statements share one
  // key and compete for the same entry.
  auto archived = s;
  archived.archived = id('O');
  // No expected statement: only where there is no entry.
  ASSERT_TRUE(put_table_live_query_if(tx, "test", "test", "person", s, std::nullopt).has_value());
  auto again = put_table_live_query_if(tx, "test", "test", "person", s, std::nullopt);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().to_string(), "Value being checked was not correct");
  // Expected: only over exactly those bytes.
  auto wrong = put_table_live_query_if(tx, "test", "test", "person", archived, archived);
  // The store holds `s`, so expecting `archived` fails although the ids agree. The next write
  // expects `s` and succeeds, which also shows that the refused one changed nothing.
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().kind(), EngineErrorKind::TxConditionNotMet);
  ASSERT_TRUE(put_table_live_query_if(tx, "test", "test", "person", archived, s).has_value());
  auto read = get_lv(tx, "test", "test", "person", id('q'));
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(*read, archived);
  auto missing = get_lv(tx, "test", "test", "person", id('z'));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "The live query '" + id_text('z') + "' does not exist");
  ASSERT_TRUE(tx.commit().has_value());
}

TEST_F(ClusterEntries, RemovingATableLiveQueryDropsItsCacheKey) {
  Transaction tx = begin();
  const auto s = live('q', 'A');
  ASSERT_TRUE(put_table_live_query_if(tx, "test", "test", "person", s, std::nullopt).has_value());
  // Builds the key from the same fields as del_lv does, because the cache is looked up by the
  // encoded key.
  auto key_of = [](char lq) {
    key::TableLq k;
    k.ns = "test";
    k.db = "test";
    k.tb = "person";
    k.lq = id(lq);
    return key::table_lq_key_try_encode(k).value();
  };
  // Entries under the removed key and under a neighbour's; only the first goes.
  tx.cache().set(key_of('q'), entry::IdGenerator{});
  // Removal goes by key alone, so an entry unrelated to live queries serves for the check.
  tx.cache().set(key_of('r'), entry::IdGenerator{});
  ASSERT_TRUE(del_lv(tx, "test", "test", "person", id('q')).has_value());
  EXPECT_FALSE(tx_cache_get(tx.cache(), key_of('q')).has_value());
  EXPECT_TRUE(tx_cache_get(tx.cache(), key_of('r')).has_value());
  // The store entry is gone as well, and the transaction sees its own deletion before committing.
  EXPECT_EQ(get_lv(tx, "test", "test", "person", id('q')).error().kind(), EngineErrorKind::LvNotFound);
  // Removing an entry that is not there (nor cached) is no failure.
  ASSERT_TRUE(del_lv(tx, "test", "test", "person", id('z')).has_value());
  ASSERT_TRUE(tx.commit().has_value());
}

TEST_F(ClusterEntries, RegistrationNeverOverwrites) {
  Transaction tx = begin();
  ASSERT_TRUE(set_nd(tx, fixed(7), id('A')).has_value());
  ASSERT_TRUE(set_hb(tx, Timestamp{5}, id('A')).has_value());
  // The clock now reads 8, so an overwrite would show in the membership read below, which must
  // still say 7.
  auto node_again = set_nd(tx, fixed(8), id('A'));
  ASSERT_FALSE(node_again.has_value());
  EXPECT_EQ(node_again.error().to_string(), "The node '" + id_text('A') + "' already exists");
  // The same time and node make the same key; another time would be a separate heartbeat.
  auto hb_again = set_hb(tx, Timestamp{5}, id('A'));
  ASSERT_FALSE(hb_again.has_value());
  EXPECT_EQ(hb_again.error().to_string(), "The key being inserted already exists: Heartbeat");
  auto m = get_nd(tx, id('A'));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, (ClusterMembership{id_text('A'), Timestamp{7}}));
  // Deleting a node that is not there is no failure.
  EXPECT_TRUE(delete_node(tx, id('Z')).has_value());
  ASSERT_TRUE(tx.commit().has_value());
  // The heartbeat comes first because "/!hb" sorts before "/!nd".
  EXPECT_EQ(lines(), (std::vector<std::string>{"hb 5 A", "nd A"}));
}

TEST_F(ClusterEntries, FinishedAndReadOnlyTransactionsAreRefused) {
  Transaction done = begin();
  ASSERT_TRUE(done.cancel().has_value());
  EXPECT_EQ(set_nd(done, fixed(1), id('A')).error().to_string(), "Couldn't update a finished transaction");
  // A finished transaction refuses reads too, not just writes.
  EXPECT_EQ(scan_nd(done, 10).error().to_string(), "Couldn't update a finished transaction");
  Transaction ro = Transaction::begin(db_, false).value();
  EXPECT_EQ(set_hb(ro, Timestamp{1}, id('A')).error().to_string(), "Couldn't write to a read only transaction");
  // Node A was never registered here. On a writable transaction that delete would succeed, so the
  // refusal comes from the read-only mode and not from the absent entry.
  EXPECT_EQ(delete_node(ro, id('A')).error().to_string(), "Couldn't write to a read only transaction");
}

}  // namespace engine_kvs_cluster_entries_test
}  // namespace tolvane::kvs
