// The id generators' stored state byte for byte, the order ids are handed out in, and the
// drawing of ids through a transaction and its definition cache.
#include "engine/kvs/id_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/kvs/cache.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_id_generator_test {

// Takes ints so that cases can mix numbers and character literals without casts; each is cut to
// its low byte.
Val bytes(std::initializer_list<int> b) {
  Val out;
  for (int x : b) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

// A state with free ids {3, 5} and next id 7: presence, u64 length, the portable bitmap (cookie
// 12346, one array container of key 0 holding two ids, its offset), then the next id.
const Val kFreeThreeFive = bytes({1, 20, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x30, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 16, 0, 0,
                                  0, 3, 0, 5, 0, 7, 0, 0, 0});

// Each state goes through decoding and back, and the result must equal the input byte for byte,
// which pins the layout that existing stores hold. Decoding alone must not mark the generator
// updated, or reading would cause a write.
TEST(IdGenerator, DecodesAndEncodesTheStoredState) {
  struct Case {
    Val stored;
    std::optional<std::vector<std::uint32_t>> free;
    std::uint32_t next;
  };
  const std::vector<Case> cases = {
      {bytes({0, 0, 0, 0, 0}), std::nullopt, 0},
      {bytes({0, 1, 0, 0, 0}), std::nullopt, 1},
      {bytes({0, 0x78, 0x56, 0x34, 0x12}), std::nullopt, 0x12345678},
      {kFreeThreeFive, std::vector<std::uint32_t>{3, 5}, 7},
  };
  for (const Case& c : cases) {
    auto gen = id_generator_new(Key{'k'}, ValRef(c.stored));
    ASSERT_TRUE(gen.has_value()) << gen.error().to_string();
    EXPECT_EQ(gen->available, c.free);
    EXPECT_EQ(gen->next, c.next);
    EXPECT_FALSE(gen->updated);
    EXPECT_EQ(id_generator_state_bytes(*gen), c.stored);
  }
}

// The cases fail at successive points of the decoder: no presence byte, two of the four bytes of
// the next id, a cut length field, a length of 40 with only 2 bytes behind it, and a complete
// 4-byte bitmap field whose content is no Roaring bitmap.
TEST(IdGenerator, RefusesStatesThatDoNotDecode) {
  struct Case {
    Val stored;
    std::string text;
  };
  const std::vector<Case> cases = {
      {bytes({}), "Bincode error: io error: failed to fill whole buffer"},
      {bytes({0, 1, 0}), "Bincode error: io error: failed to fill whole buffer"},
      {bytes({1, 4, 0}), "Bincode error: io error: failed to fill whole buffer"},
      {bytes({1, 40, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x30}), "Bincode error: io error: failed to fill whole buffer"},
      {bytes({1, 4, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0}), "Bincode error: invalid Roaring bitmap"},
  };
  for (const Case& c : cases) {
    auto gen = id_generator_new(Key{'k'}, ValRef(c.stored));
    ASSERT_FALSE(gen.has_value());
    EXPECT_EQ(gen.error().name(), "BinaryCodec");
    EXPECT_EQ(gen.error().to_string(), c.text);
  }
  // Only 0 and 1 are valid presence bytes. The rest of this state is well formed, so the refusal
  // can come only from the 2.
  auto bad_presence = id_generator_new(Key{'k'}, ValRef(bytes({2, 0, 0, 0, 0})));
  ASSERT_FALSE(bad_presence.has_value());
  EXPECT_EQ(bad_presence.error().name(), "BinaryCodec");
}

// Starting from free ids {3, 5} and next 7, the draws give 3, 5 and 7. Taking free ids leaves
// `next` at 7; only the third draw moves it to 8.
TEST(IdGenerator, HandsOutFreeIdsLowestFirstThenNewOnes) {
  entry::IdGenerator gen = id_generator_new(Key{'k'}, ValRef(kFreeThreeFive)).value();
  EXPECT_EQ(id_generator_next_id(gen).value(), 3u);
  EXPECT_EQ(gen.available, (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(id_generator_next_id(gen).value(), 5u);
  // The emptied list must be gone rather than empty, as the comparison with nullopt tells the two
  // apart.
  EXPECT_EQ(gen.available, std::nullopt);
  EXPECT_EQ(id_generator_next_id(gen).value(), 7u);
  EXPECT_EQ(gen.next, 8u);
  const auto pair = id_generator_finish(gen);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->first, Key{'k'});
  // With the free ids used up, the state shrinks from 33 bytes to 5: presence 0 and the next id 8.
  EXPECT_EQ(pair->second, bytes({0, 8, 0, 0, 0}));
}

TEST(IdGenerator, WritesNothingBackWhenNoIdWasTaken) {
  EXPECT_EQ(id_generator_finish(id_generator_new(Key{'k'}, std::nullopt).value()), std::nullopt);
}

TEST(IdGenerator, RefusesToWrapPastTheLastId) {
  // Starts one below the limit: the first draw succeeds and moves `next` to the maximum, the
  // second is refused. The refusal must leave `next` where it is, so that later draws are refused
  // too.
  entry::IdGenerator gen{Key{'k'}, std::nullopt, std::numeric_limits<std::uint32_t>::max() - 1, false};
  EXPECT_EQ(id_generator_next_id(gen).value(), std::numeric_limits<std::uint32_t>::max() - 1);
  auto refused = id_generator_next_id(gen);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().name(), "Internal");
  EXPECT_EQ(gen.next, std::numeric_limits<std::uint32_t>::max());
}

// Gives each test a store of its own in a temporary directory. `dir_` is declared before `db_`, so
// the fixture releases its hold on the store before the directory object is destroyed.
class IdDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = rocksdb::Db::open(dir_.sub("db")).value(); }
  test::TempDir dir_;
  std::shared_ptr<rocksdb::Db> db_;
};

TEST_F(IdDrawTest, DrawsConsecutiveIdsPerScopeAndStoresTheState) {
  Transaction tx = Transaction::begin(db_, true).value();
  EXPECT_EQ(next_namespace_id(tx).value(), 0u);
  EXPECT_EQ(next_namespace_id(tx).value(), 1u);
  EXPECT_EQ(next_database_id(tx, 1).value(), 0u);
  EXPECT_EQ(next_table_id(tx, 1, 0).value(), 0u);
  // The reads go through the transaction that made the draws, so they see its uncommitted writes.
  // Two namespace ids were drawn, hence next 2; the other scopes drew one each. Ids inside the
  // keys are big-endian, while the stored next id is little-endian.
  EXPECT_EQ(tx.get(bytes({'/', '!', 'n', 'i'})).value(), bytes({0, 2, 0, 0, 0}));
  EXPECT_EQ(tx.get(bytes({'/', '+', 0, 0, 0, 1, '!', 'd', 'i'})).value(), bytes({0, 1, 0, 0, 0}));
  EXPECT_EQ(tx.get(bytes({'/', '+', 0, 0, 0, 1, '*', 0, 0, 0, 0, '!', 't', 'i'})).value(), bytes({0, 1, 0, 0, 0}));
  ASSERT_TRUE(tx.commit().has_value());

  // A later transaction continues from the stored state; a cancelled one leaves it as it was.
  Transaction again = Transaction::begin(db_, true).value();
  EXPECT_EQ(next_namespace_id(again).value(), 2u);
  ASSERT_TRUE(again.cancel().has_value());
  Transaction third = Transaction::begin(db_, true).value();
  // The cancelled transaction drew 2 as well; its advanced generator was cached only in that
  // transaction, and its write was dropped.
  EXPECT_EQ(next_namespace_id(third).value(), 2u);
  ASSERT_TRUE(third.cancel().has_value());
}

// A read-only transaction can still read, so the draw fails only at the final `set`. By then id 0
// has been taken and the generator with next 1 is in the cache, where the test looks for it.
TEST_F(IdDrawTest, KeepsTheAdvancedGeneratorCachedWhenTheWriteFails) {
  Transaction tx = Transaction::begin(db_, false).value();
  auto refused = next_namespace_id(tx);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Couldn't write to a read only transaction");
  const auto cached = tx_cache_get(tx.cache(), bytes({'/', '!', 'n', 'i'}));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(std::get<entry::IdGenerator>(*cached).next, 1u);
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(IdDrawTest, FailsOnAStoredStateThatDoesNotDecode) {
  Transaction tx = Transaction::begin(db_, true).value();
  // Written before the first draw, while the cache has no generator for this key; a cached one
  // would hide these bytes. The presence byte 7 is what the decoder refuses.
  ASSERT_TRUE(tx.set(bytes({'/', '!', 'n', 'i'}), bytes({7})).has_value());
  auto refused = next_namespace_id(tx);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().name(), "BinaryCodec");
  ASSERT_TRUE(tx.cancel().has_value());
}

}  // namespace engine_kvs_id_generator_test
}  // namespace tolvane::kvs
