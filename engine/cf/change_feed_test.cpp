// Change feeds on a real store: what commit writes (counters, entry keys, values) and how a read
// groups the entries back into change sets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/cf/change_feed_read.h"
#include "engine/cf/change_feed_writer.h"
#include "engine/cf/table_mutations_codec.h"
#include "engine/key/change.h"
#include "engine/key/database.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/util/log.h"
#include "testing/temp_dir.h"

namespace tolvane::cf {
namespace engine_cf_change_feed_test {

using kvs::Key;
using kvs::Transaction;
using kvs::Val;

sql::Thing rec(std::string tb, std::int64_t id) { return sql::Thing{std::move(tb), sql::Id(id)}; }
TableMutation del(std::string tb, std::int64_t id) { return TableMutation::RecordDelete{rec(std::move(tb), id)}; }

Key bytes(std::string_view s) { return Key(s.begin(), s.end()); }

// "/" "*" app 00 "*" main 00 "#" vs "*" tb 00
Key entry_key(std::uint8_t counter, std::string_view tb) {
  Key k = bytes(std::string_view("/*app\0*main\0#", 13));
  const kvs::Versionstamp vs = versionstamp_of_counter(counter);
  k.insert(k.end(), vs.begin(), vs.end());
  k.push_back('*');
  k.insert(k.end(), tb.begin(), tb.end());
  k.push_back(0);
  return k;
}

class ChangeFeedTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value(); }
  Transaction begin(bool write) { return Transaction::begin(db_, write).value(); }

  // One committed transaction recording `changes` (table, mutation) in order.
  void commit(const std::vector<std::pair<std::string, TableMutation>>& changes, std::string db = "main") {
    Transaction tx = begin(true);
    for (const auto& [tb, m] : changes) ASSERT_TRUE(record_table_mutation(tx, "app", db, tb, m).has_value());
    auto written = write_change_feeds(tx);
    ASSERT_TRUE(written.has_value()) << written.error().to_string();
    ASSERT_TRUE(tx.commit().has_value());
  }

  std::optional<Val> stored(const Key& k) {
    Transaction tx = begin(false);
    return tx.get(k).value();
  }

  Result<std::vector<VersionedChanges>> read(std::optional<std::string_view> tb, sql::ShowSince since,
                                             std::optional<std::uint32_t> limit = std::nullopt) {
    Transaction tx = begin(false);
    return change_feed_read(tx, "app", "main", tb, since, limit);
  }

  const Key counter_ = key::DatabaseVersionstamp{"app", "main"}.encode().value();
  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
};

TEST_F(ChangeFeedTest, FirstCommitStampsCounterOneAndWritesTheEntry) {
  commit({{"cam_a", del("cam_a", 1)}, {"cam_a", del("cam_a", 2)}});
  EXPECT_EQ(stored(counter_), (Val{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  const auto value = stored(entry_key(1, "cam_a"));
  ASSERT_TRUE(value.has_value());
  // Both changes of the table in one entry, in the order they were made.
  EXPECT_EQ(table_mutations_decode(*value).value(), (TableMutations{"cam_a", {del("cam_a", 1), del("cam_a", 2)}}));
  commit({{"cam_a", del("cam_a", 3)}});
  EXPECT_EQ(stored(counter_), (Val{0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(stored(entry_key(1, "cam_a")).has_value()) << "the earlier entry stays";
  EXPECT_TRUE(stored(entry_key(2, "cam_a")).has_value());
}

TEST_F(ChangeFeedTest, NothingRecordedWritesNothing) {
  commit({});
  EXPECT_EQ(stored(counter_), std::nullopt);
}

TEST_F(ChangeFeedTest, TablesOfOneCommitTakeConsecutiveCountersPerDatabase) {
  commit({{"cam_a", del("cam_a", 1)}, {"cam_b", del("cam_b", 1)}});
  commit({{"cam_a", del("cam_a", 2)}}, "other");
  EXPECT_EQ(stored(counter_), (Val{0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(stored(key::DatabaseVersionstamp{"app", "other"}.encode().value()), (Val{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  const bool a_first = stored(entry_key(1, "cam_a")).has_value();
  EXPECT_TRUE(stored(entry_key(a_first ? 2 : 1, a_first ? "cam_b" : "cam_a")).has_value());
}

TEST_F(ChangeFeedTest, ADamagedCounterFailsTheWrite) {
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(counter_, Val(9, 0)).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  Transaction tx = begin(true);
  ASSERT_TRUE(record_table_mutation(tx, "app", "main", "cam_a", del("cam_a", 1)).has_value());
  auto written = write_change_feeds(tx);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().to_string(), "There was a problem with the underlying datastore: could not convert slice to array");
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(ChangeFeedTest, WrittenEntriesReadBackInCommitOrder) {
  commit({{"a", del("a", 1)}, {"b", del("b", 1)}});
  commit({{"a", del("a", 2)}});
  const auto sets = read(std::nullopt, sql::ShowSince::Versionstamp{0}).value();
  // Each table of a commit has a versionstamp of its own.
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[2], (VersionedChanges{versionstamp_of_counter(3), {{TableMutations{"a", {del("a", 2)}}}}}));
  EXPECT_EQ(read("b", sql::ShowSince::Versionstamp{0}).value().size(), 1u);
}

// The grouping itself, on entries written under chosen versionstamps.
class ChangeFeedReadTest : public ChangeFeedTest {
 protected:
  void SetUp() override {
    ChangeFeedTest::SetUp();
    Transaction tx = begin(true);
    put(tx, 1, "a", 1);
    put(tx, 1, "b", 1);
    put(tx, 2, "a", 2);
    ASSERT_TRUE(tx.commit().has_value());
  }
  static void put(Transaction& tx, std::uint8_t counter, std::string tb, std::int64_t id) {
    ASSERT_TRUE(tx.set(entry_key(counter, tb), table_mutations_encode({tb, {del(tb, id)}}).value()).has_value());
  }
  static VersionedChanges set_of(std::uint8_t counter, std::vector<TableMutations> tables) {
    return VersionedChanges{versionstamp_of_counter(counter), DatabaseChanges{std::move(tables)}};
  }
};

TEST_F(ChangeFeedReadTest, FiltersLimitsAndStarts) {
  const TableMutations a1{"a", {del("a", 1)}}, b1{"b", {del("b", 1)}}, a2{"a", {del("a", 2)}};
  struct Case {
    const char* name;
    std::optional<std::string_view> tb;
    std::uint64_t since;
    std::optional<std::uint32_t> limit;
    std::vector<VersionedChanges> want;
  };
  const std::vector<Case> cases{
      {"every table", std::nullopt, 0, std::nullopt, {set_of(1, {a1, b1}), set_of(2, {a2})}},
      {"table b", "b", 0, std::nullopt, {set_of(1, {b1})}},
      {"the limit counts entries before the filter", "a", 0, 2, {set_of(1, {a1})}},
      {"the start is inclusive", std::nullopt, 2, std::nullopt, {set_of(2, {a2})}},
      {"past the last change", std::nullopt, 3, std::nullopt, {}},
      {"a table without changes", "c", 0, std::nullopt, {}},
      {"limit 1 cuts a set short", std::nullopt, 1, 1, {set_of(1, {a1})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read(c.tb, sql::ShowSince::Versionstamp{c.since}, c.limit);
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    EXPECT_EQ(*got, c.want);
  }
}

// Each entry read is traced under the datastore's target with its key's bytes.
TEST_F(ChangeFeedReadTest, EachEntryReadIsTraced) {
  std::vector<log::Event> events;
  {
    log::CapturingSink sink;
    ASSERT_TRUE(read("b", sql::ShowSince::Versionstamp{0}, std::nullopt).has_value());
    events = sink.events();
  }
  ASSERT_EQ(events.size(), 3u);  // the entries of the other table are read too
  for (const log::Event& e : events) {
    EXPECT_EQ(e.level, log::Level::Trace);
    EXPECT_EQ(e.target, "rererare_core::kvs::ds");
    EXPECT_TRUE(e.message.starts_with("read change feed; [47, 42, ")) << e.message;
  }
}

TEST_F(ChangeFeedReadTest, TimestampsStartAtTheLatestRecordedSecond) {
  const sql::ShowSince early = sql::ShowSince::Timestamp{sql::Datetime{1704067200, 900'000'000}};
  auto none = read(std::nullopt, early);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().to_string(), "Internal database error: no versionstamp associated to this timestamp exists yet");
  {
    // Counter 2 is current at 2024-01-01T00:00:00Z (the counter is at 2 after this advance).
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(counter_, Val{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}).has_value());
    ASSERT_EQ(tx.set_timestamp_for_versionstamp(1704067200, "app", "main").value(), versionstamp_of_counter(2));
    ASSERT_TRUE(tx.commit().has_value());
  }
  // The fraction of a second is dropped; a later time finds the same second.
  for (std::int64_t secs : {std::int64_t{1704067200}, std::int64_t{1704067260}}) {
    auto got = read(std::nullopt, sql::ShowSince::Timestamp{sql::Datetime{secs, 900'000'000}});
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    EXPECT_EQ(*got, (std::vector{set_of(2, {TableMutations{"a", {del("a", 2)}}})}));
  }
}

TEST_F(ChangeFeedReadTest, AnUndecodableEntryIsInternal) {
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(entry_key(1, "a"), Val{0x02}).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  auto got = read(std::nullopt, sql::ShowSince::Versionstamp{0});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), EngineErrorKind::Internal);
}

}  // namespace engine_cf_change_feed_test
}  // namespace tolvane::cf
