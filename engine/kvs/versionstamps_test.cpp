// The versionstamp counters and timestamp entries of a transaction, on a real store.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/key/database.h"
#include "engine/key/ts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_versionstamps_test {

using Kind = EngineErrorKind;

// The count is big-endian in bytes 0 to 7, so a count below 256 shows only in byte 7; bytes 8 and
// 9 are the zero tail that next_versionstamp demands of a stored counter.
Versionstamp stamp(std::uint8_t count) { return Versionstamp{0, 0, 0, 0, 0, 0, 0, count, 0, 0}; }
// A versionstamp is a fixed array while the store returns a Val, so the tests convert before they
// compare.
Val bytes_of(const Versionstamp& vs) { return Val(vs.begin(), vs.end()); }

// GoogleTest builds a new fixture for each test, so no counter carries over between tests. db_ is
// declared after dir_, so the fixture gives up its hold on the store before the directory object
// is destroyed.
class VersionstampTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = rocksdb::Db::open(dir_.sub("db")).value(); }
  Transaction begin(bool write) { return Transaction::begin(db_, write).value(); }

  const Key counter_ = key::DatabaseVersionstamp{"app", "main"}.encode().value();
  test::TempDir dir_;
  std::shared_ptr<rocksdb::Db> db_;
};

TEST_F(VersionstampTest, TheCounterAdvancesByOneFromItsStoredValue) {
  struct Case {
    const char* name;
    std::optional<Val> stored;
    Versionstamp next;
  };
  // An absent counter counts as 0, so the first step gives 1. In the carry case byte 7 holds 0xFF,
  // which is 255; adding one gives 256, so byte 6 becomes 1 and byte 7 returns to 0.
  const Case cases[] = {
      {"absent: the first versionstamp", std::nullopt, stamp(1)},
      {"one", bytes_of(stamp(1)), stamp(2)},
      {"a carry into the next byte", Val{0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0}, Versionstamp{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transaction tx = begin(true);
    if (c.stored) {
      ASSERT_TRUE(tx.set(counter_, *c.stored).has_value());
    }
    auto next = tx.next_versionstamp(counter_);
    ASSERT_TRUE(next.has_value()) << next.error().to_string();
    EXPECT_EQ(*next, c.next);
    EXPECT_EQ(tx.get(counter_).value(), bytes_of(c.next)) << "written back";
    // Cancelling drops the uncommitted write, so the next case starts without a counter again.
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

TEST_F(VersionstampTest, ADamagedCounterIsRefused) {
  struct Case {
    const char* name;
    Val stored;
    Kind kind;
    const char* text;
  };
  // The nine and eleven byte values fail the size check before their contents matter. The last
  // value has the right ten bytes and a valid count of 1, and fails only because byte 9 is not
  // zero.
  const Case cases[] = {
      {"nine bytes", Val(9, 0), Kind::Ds, "There was a problem with the underlying datastore: could not convert slice to array"},
      {"eleven bytes", Val(11, 0), Kind::Ds,
       "There was a problem with the underlying datastore: could not convert slice to array"},
      {"a non-zero tail", Val{0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, Kind::CorruptedVersionstampInKey,
       "Versionstamp in key is corrupted: invalid versionstamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(counter_, c.stored).has_value());
    auto next = tx.next_versionstamp(counter_);
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().kind(), c.kind);
    EXPECT_EQ(next.error().to_string(), c.text);
    // The stored value is decoded before anything is set, so a refusal leaves the damaged bytes in
    // place.
    EXPECT_EQ(tx.get(counter_).value(), c.stored) << "left as it was";
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

TEST_F(VersionstampTest, AnEndedTransactionHasNoCounter) {
  Transaction tx = begin(true);
  ASSERT_TRUE(tx.cancel().has_value());
  // The finished state is tested before the counter is read, so the caller gets TxFinished and not
  // a read error.
  EXPECT_EQ(tx.next_versionstamp(counter_).error().kind(), Kind::TxFinished);
}

TEST_F(VersionstampTest, ATimestampEntryRecordsTheNewVersionstamp) {
  Transaction tx = begin(true);
  auto vs = tx.set_timestamp_for_versionstamp(100, "app", "main");
  ASSERT_TRUE(vs.has_value()) << vs.error().to_string();
  EXPECT_EQ(*vs, stamp(1));
  EXPECT_EQ(tx.get(key::Ts{"app", "main", 100}.encode().value()).value(), bytes_of(stamp(1)));
  // A later second builds on the counter; the lookup finds each second's versionstamp.
  EXPECT_EQ(tx.set_timestamp_for_versionstamp(101, "app", "main").value(), stamp(2));
  // Second 100 has its own entry. Second 150 has none and takes the nearest earlier one, from 101.
  // Second 99 lies before the first entry, which gives a successful result holding no
  // versionstamp.
  EXPECT_EQ(tx.versionstamp_for_timestamp(100, "app", "main").value(), stamp(1));
  EXPECT_EQ(tx.versionstamp_for_timestamp(150, "app", "main").value(), stamp(2));
  EXPECT_EQ(tx.versionstamp_for_timestamp(99, "app", "main").value(), std::nullopt);
}

TEST_F(VersionstampTest, TheSameOrAnEarlierSecondIsRefused) {
  // The check reads entries from ts onwards, with ts included. For 100 it finds the entry of that
  // same second, and for 50 it finds the later entry at 100; both satisfy latest.ts >= ts.
  for (std::uint64_t ts : {std::uint64_t{100}, std::uint64_t{50}}) {
    SCOPED_TRACE(ts);
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set_timestamp_for_versionstamp(100, "app", "main").has_value());
    auto again = tx.set_timestamp_for_versionstamp(ts, "app", "main");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().to_string(), "Internal database error: ts is less than or equal to the latest ts");
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

}  // namespace engine_kvs_versionstamps_test
}  // namespace tolvane::kvs
