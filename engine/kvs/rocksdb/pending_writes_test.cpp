// A writable transaction holds one version per key it wrote and the ranges it deleted whole, and
// reads them over its snapshot: every read road (get, get_many, scans in batches of any size, the
// conditional writes) answers what a plain model of the snapshot with the transaction's writes
// over it answers, also inside the ranges its snapshot hides (where reads skip the store), and a
// commit stores exactly the model, a cancel nothing; a read-only transaction after it reads the
// model, a range in batches as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/rocksdb/pending_writes.h"
#include "engine/kvs/shared_definition_cache.h"
#include "engine/kvs/stored_link_proofs.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "testing/random_index_values.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::rocksdb {
namespace engine_kvs_rocksdb_pending_writes_test {

Key bytes(std::string_view text) { return Key(text.begin(), text.end()); }

TEST(PendingWrites, HoldsTheLastVersionOfEachKeyOnly) {
  PendingWrites writes;
  const Key key = bytes("k");
  for (int i = 0; i < 1000; ++i) writes.set(key, bytes(std::string(static_cast<std::size_t>(i % 7) + 1, 'v')));
  EXPECT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes.payload_bytes(), key.size() + 999 % 7 + 1);
  ASSERT_NE(writes.find(key), nullptr);
  EXPECT_EQ(*writes.find(key), bytes(std::string(999 % 7 + 1, 'v')));

  writes.remove(key);
  ASSERT_NE(writes.find(key), nullptr) << "a delete is a version too: it hides the snapshot's";
  EXPECT_FALSE(writes.find(key)->has_value());
  EXPECT_EQ(writes.payload_bytes(), key.size());
  EXPECT_EQ(writes.find(bytes("other")), nullptr);

  // The store's order: unsigned bytes, then the shorter key first.
  writes.set(Key{0xFF}, bytes("a"));
  writes.set(Key{0x01, 0x00}, bytes("b"));
  writes.set(Key{0x01}, bytes("c"));
  std::vector<Key> order;
  for (const auto& [k, v] : writes) order.push_back(k);
  EXPECT_EQ(order, (std::vector<Key>{Key{0x01}, Key{0x01, 0x00}, bytes("k"), Key{0xFF}}));
}

// Deleting a range turns the versions inside it into deletes (each stays a key of the conflict
// check) and merges it with the ranges it meets; a key written after it holds its version.
TEST(PendingWrites, ARangeDeleteMergesWithTheRangesItMeets) {
  PendingWrites writes;
  writes.set(bytes("b"), bytes("1"));
  writes.set(bytes("d"), bytes("22"));
  writes.set(bytes("f"), bytes("3"));
  writes.remove_range(bytes("a"), bytes("c"));
  writes.remove_range(bytes("e"), bytes("g"));
  writes.remove_range(bytes("x"), bytes("x"));  // empty: nothing
  ASSERT_EQ(writes.ranges().size(), 2u);
  EXPECT_FALSE(writes.find(bytes("b"))->has_value());
  EXPECT_EQ(*writes.find(bytes("d")), bytes("22"));
  EXPECT_EQ(writes.payload_bytes(), 3 + 2 + 4 * 1);
  writes.remove_range(bytes("c"), bytes("e"));  // touches both: one range a..g
  ASSERT_EQ(writes.ranges().size(), 1u);
  EXPECT_EQ(writes.ranges().begin()->first, bytes("a"));
  EXPECT_EQ(writes.ranges().begin()->second, bytes("g"));
  EXPECT_FALSE(writes.find(bytes("d"))->has_value());
  EXPECT_EQ(writes.payload_bytes(), 3 + 2);
  EXPECT_NE(writes.erased_until(bytes("a")), nullptr);
  EXPECT_NE(writes.erased_until(bytes("c\xff")), nullptr);
  EXPECT_EQ(writes.erased_until(bytes("g")), nullptr);
  EXPECT_EQ(writes.erased_until(bytes("0")), nullptr);
  writes.set(bytes("c"), bytes("4"));
  EXPECT_EQ(*writes.find(bytes("c")), bytes("4"));
  writes.clear();
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(writes.payload_bytes(), 0u);
}

// A range delete refused at any of its allocations leaves the writes as they were.
TEST(RefusedAllocation, ARangeDeleteLeavesThePendingWritesAsTheyWere) {
  for (std::uint64_t n = 1;; ++n) {
    PendingWrites writes;
    for (const char* k : {"b", "d", "f", "h"}) writes.set(bytes(k), bytes("v"));
    writes.remove_range(bytes("a"), bytes("c"));
    writes.remove_range(bytes("g"), bytes("i"));
    const PendingWrites::Map map_before(writes.begin(), writes.end());
    const PendingWrites::Ranges ranges_before = writes.ranges();
    const std::size_t bytes_before = writes.payload_bytes();
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(n);
      const rt::MemoryAccount statement(std::uint64_t{1} << 40);
      try {
        writes.remove_range(bytes("bb"), bytes("gg"));
      } catch (const rt::MemoryLimitPassed&) {
        refused = true;
      }
    }
    if (!refused) {
      ASSERT_EQ(writes.ranges().size(), 1u) << "after " << n - 1 << " refusals";
      EXPECT_EQ(writes.ranges().begin()->second, bytes("i"));
      EXPECT_FALSE(writes.find(bytes("d"))->has_value());
      break;
    }
    EXPECT_EQ(PendingWrites::Map(writes.begin(), writes.end()), map_before) << "refused at allocation " << n;
    EXPECT_EQ(writes.ranges(), ranges_before) << "refused at allocation " << n;
    EXPECT_EQ(writes.payload_bytes(), bytes_before) << "refused at allocation " << n;
  }
}

// The store's pairs as a test sees them.
using Model = std::map<Key, Val>;

Model stored_pairs(const std::shared_ptr<Db>& db) {
  Transaction tx = Transaction::begin(db, false).value();
  Model out;
  std::vector<KeyVal> pairs = tx.get_range(Key{}, Key(4, 0xFF)).value();
  for (auto& [k, v] : pairs) out.emplace(std::move(k), std::move(v));
  (void)tx.cancel();
  return out;
}

TEST(PendingWritesProperty, ReadsOfAWritableTransactionAnswerItsWritesOverItsSnapshot) {
  for (const std::uint64_t seed : test::index_property_seeds(0x5eed0001, 6)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    std::mt19937_64 rng(seed);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Few keys, so that writes, rewrites, deletes and reads meet the same ones; some keys are
    // prefixes of others. They lie under an index's root, where a prefix is deleted as one range.
    const Key root{'/', '*', 'n', 0x00, '*', 'd', 0x00, '*', 't', 0x00, '+'};
    ASSERT_FALSE(key_holds_definitions(root));
    ASSERT_FALSE(record_key_head_length(root).has_value());
    const auto some_key = [&] {
      Key k = root;
      k.push_back(static_cast<std::uint8_t>('a' + below(6)));
      for (std::size_t n = below(3); n > 0; --n) {
        const std::size_t pick = below(6);
        k.push_back(static_cast<std::uint8_t>(pick == 0 ? 0x00 : pick == 1 ? 0xFF : 'a' + below(4)));
      }
      return k;
    };
    const auto some_value = [&] { return Val(below(5), static_cast<std::uint8_t>('0' + below(10))); };

    test::TempDir dir;
    auto db = Db::open(dir.sub("store")).value();
    Model store;
    for (int round = 0; round < 40; ++round) {
      Transaction tx = Transaction::begin(db, true).value();
      Model seen = store;  // what the transaction must read
      std::vector<std::pair<Key, Key>> deleted;  // the ranges deleted key by key in this transaction
      for (int op = 0; op < 60; ++op) {
        const Key k = some_key();
        switch (below(14)) {
          case 0:
          case 1: {
            const Val v = some_value();
            ASSERT_TRUE(tx.set(k, v).has_value());
            seen[k] = v;
            break;
          }
          case 2:
            ASSERT_TRUE(tx.del(k).has_value());
            seen.erase(k);
            break;
          case 3: {
            const auto got = tx.get(k).value();
            const auto it = seen.find(k);
            ASSERT_EQ(got.has_value(), it != seen.end());
            if (got) ASSERT_EQ(*got, it->second);
            break;
          }
          case 4: {
            const Val v = some_value();
            const bool absent = !seen.contains(k);
            ASSERT_EQ(tx.put_new(key::KeyCategory::Unknown, k, v).has_value(), absent);
            if (absent) seen[k] = v;
            break;
          }
          case 5: {
            // A condition on the value seen, or on a value it does not hold.
            const auto it = seen.find(k);
            std::optional<Val> expected;
            if (below(2) == 0 && it != seen.end()) expected = it->second;
            else if (below(2) == 0) expected = some_value();
            const bool holds = expected ? (it != seen.end() && it->second == *expected) : it == seen.end();
            const std::optional<ValRef> condition = expected ? std::optional<ValRef>(*expected) : std::nullopt;
            if (below(2) == 0) {
              const Val v = some_value();
              ASSERT_EQ(tx.put_if(k, v, condition).has_value(), holds);
              if (holds) seen[k] = v;
            } else {
              ASSERT_EQ(tx.delete_if(k, condition).has_value(), holds);
              if (holds) seen.erase(k);
            }
            break;
          }
          case 6: {
            std::vector<Key> keys;
            for (std::size_t n = below(5) + 1; n > 0; --n) keys.push_back(some_key());
            std::size_t visited = 0;
            auto each = [&](std::size_t i, std::optional<ValRef> v) -> Result<void> {
              EXPECT_EQ(i, visited++);
              const auto it = seen.find(keys[i]);
              EXPECT_EQ(v.has_value(), it != seen.end());
              if (v && it != seen.end()) EXPECT_TRUE(std::ranges::equal(*v, it->second));
              return {};
            };
            ASSERT_TRUE(tx.get_many(keys, each).has_value());
            ASSERT_EQ(visited, keys.size());
            break;
          }
          case 7:
          case 8: {
            // A prefix deleted as one range under a guard key (often inside it), overlapping and
            // meeting the ranges deleted before; later writes into it stand.
            Key prefix = some_key();
            prefix.resize(root.size() + below(prefix.size() - root.size() + 1));
            const Key guard = below(2) == 0 ? some_key() : k;
            ASSERT_TRUE(tx.delete_prefix_guarded_by(guard, prefix).has_value());
            seen.erase(guard);
            Key end = prefix;
            end.push_back(0xFF);
            seen.erase(seen.lower_bound(prefix), seen.lower_bound(end));
            break;
          }
          case 9: {
            // A range deleted key by key: the snapshot shows none of it afterwards, so later reads
            // there answer from the transaction's writes alone.
            Key begin = some_key(), end = some_key();
            if (end < begin) std::swap(begin, end);
            ASSERT_TRUE(tx.delete_range(begin, end, static_cast<std::uint32_t>(below(3) + 1)).has_value());
            seen.erase(seen.lower_bound(begin), seen.lower_bound(end));
            deleted.emplace_back(begin, end);
            break;
          }
          case 10: {
            // Whether the snapshot hides a range (often a key's prefix range, often an empty one):
            // where it holds none of the range the answer is yes; a yes means it holds none, or
            // this transaction deleted the range; from then on reads inside it skip the store.
            Key begin = k, end = k;
            if (below(2) == 0) {
              end.push_back(0xFF);
            } else {
              end = some_key();
              if (end < begin) std::swap(begin, end);
            }
            const bool hides = tx.snapshot_hides(begin, end).value();
            const bool holds_none = store.lower_bound(begin) == store.lower_bound(end);
            const bool was_deleted = std::ranges::any_of(
                deleted, [&](const auto& d) { return !(begin < d.first) && !(d.second < end); });
            if (holds_none) ASSERT_TRUE(hides);
            if (hides) ASSERT_TRUE(holds_none || was_deleted);
            break;
          }
          default: {
            // A range read in batches of a random size, against the model's range.
            Key begin = some_key(), end = some_key();
            if (end < begin) std::swap(begin, end);
            const std::uint32_t batch = static_cast<std::uint32_t>(below(4) + 1);
            std::vector<KeyVal> got;
            std::optional<RangeCursor> cursor = RangeCursor{begin, end};
            while (cursor) {
              ScanBatch b = tx.scan(*cursor, batch).value();
              ASSERT_LE(b.pairs.size(), batch);
              for (auto& p : b.pairs) got.push_back(std::move(p));
              cursor = std::move(b.next);
            }
            std::vector<KeyVal> want;
            for (auto it = seen.lower_bound(begin); it != seen.end() && it->first < end; ++it) want.push_back(*it);
            ASSERT_EQ(got, want);
            break;
          }
        }
      }
      if (below(4) == 0) {
        ASSERT_TRUE(tx.cancel().has_value());
      } else {
        ASSERT_TRUE(tx.commit().has_value());
        store = std::move(seen);
      }
      ASSERT_EQ(stored_pairs(db), store) << "round " << round;
      // Another transaction reads each key as the store holds it.
      Transaction after = Transaction::begin(db, false).value();
      for (int i = 0; i < 20; ++i) {
        const Key k = some_key();
        const auto got = after.get(k).value();
        const auto it = store.find(k);
        ASSERT_EQ(got.has_value(), it != store.end()) << "round " << round;
        if (got) ASSERT_EQ(*got, it->second);
      }
      // And a range in batches, each going on with the iterator the batch before left.
      Key begin = some_key(), end = some_key();
      if (end < begin) std::swap(begin, end);
      const std::uint32_t batch = static_cast<std::uint32_t>(below(4) + 1);
      std::vector<KeyVal> got;
      for (std::optional<RangeCursor> cursor = RangeCursor{begin, end}; cursor;) {
        ScanBatch b = after.scan(*cursor, batch).value();
        for (auto& p : b.pairs) got.push_back(std::move(p));
        cursor = std::move(b.next);
      }
      const std::vector<KeyVal> want(store.lower_bound(begin), store.lower_bound(end));
      ASSERT_EQ(got, want) << "round " << round;
      (void)after.cancel();
    }
  }
}

}  // namespace engine_kvs_rocksdb_pending_writes_test
}  // namespace tolvane::kvs::rocksdb
