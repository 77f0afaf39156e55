// The node agent's tick on a real store: timestamps per database, then change-feed collection.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "engine/cf/gc.h"
#include "engine/dbs/datastore.h"
#include "engine/key/change.h"
#include "engine/key/database.h"
#include "engine/key/decode.h"
#include "engine/key/ts.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/util/log.h"
#include "testing/definitions_fixture.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_node_agent_tick_test {

using std::chrono::seconds;
using std::chrono::system_clock;

// Writes the count big-endian into the first eight bytes, so byte order follows numeric order:
// stamp(258) has 1 in byte 6 and 2 in byte 7. Any byte after these stays zero.
kvs::Versionstamp stamp(std::uint64_t count) {
  kvs::Versionstamp vs{};
  for (int i = 0; i < 8; ++i) vs[7 - i] = static_cast<std::uint8_t>(count >> (8 * i));
  return vs;
}
kvs::Val bytes_of(const kvs::Versionstamp& vs) { return kvs::Val(vs.begin(), vs.end()); }
// The inverse of stamp: reads the first eight bytes, highest first, and ignores whatever follows
// them.
std::uint64_t count_of(const kvs::Versionstamp& vs) {
  std::uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n = (n << 8) | vs[i];
  return n;
}
// Takes negative seconds too, which the test of a clock before the epoch relies on.
system_clock::time_point at_second(std::int64_t s) { return system_clock::time_point(seconds(s)); }

// Gives each test a datastore over a real store in its own temporary directory. Tests write
// through writer and commit, or through the datastore's own phases, and then read back in new
// transactions, so what they check is committed state and not a transaction's pending writes.
class NodeTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    ds_ = std::make_shared<Datastore>(db_);
  }

  // A datastore over a new, empty store in place of the current one.
  void fresh_store() {
    // The new directory is added beside the earlier ones, not in place of them, because the old
    // datastore still has its store open there until ds_ is reassigned on the next line. db_ keeps
    // pointing at the store from SetUp.
    dirs_.push_back(std::make_unique<test::TempDir>());
    ds_ = std::make_shared<Datastore>(kvs::rocksdb::Db::open(dirs_.back()->sub("db")).value());
  }
  kvs::Transaction writer() { return ds_->transaction(true).value(); }
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  void commit(kvs::Transaction& tx) { ASSERT_TRUE(tx.commit().has_value()); }

  // Reads in a transaction of its own; nullopt means the key is not stored, which is how tests
  // show that a cancelled phase left nothing.
  std::optional<kvs::Val> committed(const kvs::Key& key) {
    auto tx = ds_->transaction(false).value();
    return tx.get(key).value();
  }
  std::optional<kvs::Val> counter(std::string_view ns, std::string_view db) {
    return committed(key::DatabaseVersionstamp{ns, db}.encode().value());
  }
  std::optional<kvs::Val> timestamp(std::string_view ns, std::string_view db, std::uint64_t ts) {
    return committed(key::Ts{ns, db, ts}.encode().value());
  }
  std::size_t timestamp_count(std::string_view ns, std::string_view db) {
    auto tx = ds_->transaction(false).value();
    return tx.get_range(key::key_ts_prefix(ns, db).value(), key::key_ts_suffix(ns, db).value()).value().size();
  }
  // The seconds of the database's timestamp entries, in key order.
  std::vector<std::uint64_t> timestamps(std::string_view ns, std::string_view db) {
    auto tx = ds_->transaction(false).value();
    auto pairs = tx.get_range(key::key_ts_prefix(ns, db).value(), key::key_ts_suffix(ns, db).value()).value();
    std::vector<std::uint64_t> out;
    // The second is decoded from the key; the value, which holds the versionstamp, is not looked
    // at.
    for (const auto& [k, v] : pairs) out.push_back(key::ts_key_read(k).value().ts);
    return out;
  }
  // The counts of the change-feed entries the database still holds, in key order.
  std::vector<std::uint64_t> change_feed(std::string_view ns, std::string_view db) {
    auto tx = ds_->transaction(false).value();
    auto pairs = tx.get_range(key::change_key_prefix(ns, db).value(), key::change_key_suffix(ns, db).value()).value();
    std::vector<std::uint64_t> out;
    // The versionstamp is part of the key, so the count comes from there. Big-endian stamps make
    // key order the same as count order, which lets tests take front() as the oldest entry left.
    for (const auto& [k, v] : pairs) out.push_back(count_of(key::cf_key_read(k).value().vs));
    return out;
  }
  // Entries stamped first..last for table tb, and the given timestamp entries.
  void seed_feed(std::string_view ns, std::string_view db, std::uint64_t first, std::uint64_t last,
                 const std::vector<std::pair<std::uint64_t, std::uint64_t>>& timestamps) {
    // Writes the keys directly in one transaction, without advancing the database's counter. A
    // test that ticks afterwards must set the counter itself if it wants new stamps to continue
    // from the seeded ones.
    auto tx = writer();
    for (std::uint64_t n = first; n <= last; ++n) {
      ASSERT_TRUE(tx.set(key::Cf{ns, db, stamp(n), "person"}.encode().value(), kvs::Val{1}).has_value());
    }
    // Each pair is a second and the count of the versionstamp recorded for it: {2000, 100} says
    // that stamp 100 was current at second 2000.
    for (const auto& [ts, n] : timestamps) {
      ASSERT_TRUE(tx.set(key::Ts{ns, db, ts}.encode().value(), bytes_of(stamp(n))).has_value());
    }
    commit(tx);
  }

  // Members are destroyed in reverse order, so the datastore and the store handle go before the
  // directories they use. Moving the directories below them would break that.
  test::TempDir dir_;
  std::vector<std::unique_ptr<test::TempDir>> dirs_;  // outlive the datastores over them
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::shared_ptr<Datastore> ds_;
};

TEST_F(NodeTickTest, OneTickWritesOneTimestampPerDatabaseAndAdvancesEachCounter) {
  {
    auto tx = writer();
    test::define_database(tx, "app", "main");
    test::define_database(tx, "app", "logs");
    commit(tx);
  }
  // 1000.9 s is 1000900 ms, and the integer division by 1000 gives second 1000.
  ASSERT_TRUE(ds_->tick_at(at_second(1000) + std::chrono::milliseconds(900)).has_value());
  for (const char* db : {"main", "logs"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(counter("app", db), bytes_of(stamp(1)));
    EXPECT_EQ(timestamp("app", db, 1000), bytes_of(stamp(1))) << "the fraction of the second is dropped";
    EXPECT_EQ(timestamp_count("app", db), 1u);
  }

  // Runs the recording phase alone to see its return value, the stamp written for the last
  // database listed. Both counters stood at 1, so that is 2 whichever database comes last.
  auto next = ds_->save_timestamp_for_versionstamp(1001);
  ASSERT_TRUE(next.has_value()) << next.error().to_string();
  EXPECT_EQ(*next, stamp(2));
  for (const char* db : {"main", "logs"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(counter("app", db), bytes_of(stamp(2)));
    EXPECT_EQ(timestamp("app", db, 1001), bytes_of(stamp(2)));
    EXPECT_EQ(timestamp_count("app", db), 2u);
  }
}

TEST_F(NodeTickTest, ASecondTickInTheSameSecondFailsAndAdvancesNoCounter) {
  {
    auto tx = writer();
    test::define_database(tx, "app", "logs");
    test::define_database(tx, "app", "main");
    commit(tx);
  }
  // The first tick sets the baseline: second 1000 recorded and both counters at 1. The loop's two
  // times then cover both halves of the rule, an equal second (1000.999 s is still 1000) and a
  // smaller one (990).
  ASSERT_TRUE(ds_->tick_at(at_second(1000)).has_value());
  // The same second, and a clock set back past it.
  for (auto when : {at_second(1000) + std::chrono::milliseconds(999), at_second(990)}) {
    auto again = ds_->tick_at(when);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().to_string(), "Internal database error: ts is less than or equal to the latest ts");
    for (const char* db : {"logs", "main"}) {
      SCOPED_TRACE(db);
      EXPECT_EQ(counter("app", db), bytes_of(stamp(1))) << "the whole phase was cancelled";
      EXPECT_EQ(timestamp_count("app", db), 1u);
    }
  }
}

TEST_F(NodeTickTest, AStoreWithoutDatabasesRecordsNothing) {
  // With no database the loop over them never runs, so the phase commits with an empty result,
  // which is a success and not an error.
  EXPECT_EQ(ds_->save_timestamp_for_versionstamp(1000).value(), std::nullopt);
  {
    auto tx = writer();
    test::define_namespace(tx, "empty");  // a namespace without databases is passed over
    commit(tx);
  }
  EXPECT_EQ(ds_->save_timestamp_for_versionstamp(1000).value(), std::nullopt);
  EXPECT_TRUE(ds_->tick_at(at_second(1000)).has_value());
  EXPECT_EQ(timestamp_count("empty", "x"), 0u);
}

TEST_F(NodeTickTest, AClockBeforeTheEpochFailsBeforeAnyTransaction) {
  // This is 1.5 s before the epoch. The conversion to milliseconds fails first, so tick_at returns
  // before either phase begins.
  auto tick = ds_->tick_at(at_second(-1) - std::chrono::milliseconds(500));
  ASSERT_FALSE(tick.has_value());
  EXPECT_EQ(tick.error().kind(), EngineErrorKind::Internal);
  EXPECT_TRUE(tick.error().to_string().starts_with("Internal database error: Clock may have gone backwards: "))
      << tick.error().to_string();
}

TEST_F(NodeTickTest, ADamagedCounterCancelsTheWholePhase) {
  {
    auto tx = writer();
    test::define_database(tx, "app", "a");
    test::define_database(tx, "app", "b");
    // Nine bytes are not the length of a versionstamp, so reading the counter of "b" fails. "a" is
    // listed first and has already been advanced in the same transaction by then, which is what
    // makes the cancel visible.
    ASSERT_TRUE(tx.set(key::DatabaseVersionstamp{"app", "b"}.encode().value(), kvs::Val(9, 0)).has_value());
    commit(tx);
  }
  auto saved = ds_->save_timestamp_for_versionstamp(1000);
  ASSERT_FALSE(saved.has_value());
  // The text is the failure alone: the cancel succeeded, so after_cancel returned it without its
  // phase prefix.
  EXPECT_EQ(saved.error().to_string(),
            "There was a problem with the underlying datastore: could not convert slice to array");
  EXPECT_EQ(counter("app", "a"), std::nullopt) << "the first database's advance went with the phase";
  EXPECT_EQ(timestamp_count("app", "a"), 0u);
}

// Entries 1..300; timestamps at 2000 (100), 2800 (251) and 5000 (280); collected at ts 10000.
TEST_F(NodeTickTest, StaleChangeFeedEntriesGoOlderThanTheLongestRetention) {
  // Each case sets retentions for one database and its tables and names the oldest entry that must
  // survive. The longest retention, in whole seconds, is subtracted from ts; the latest timestamp
  // not after the result gives the watermark, and entries below it go. With 7200 s that is 10000 -
  // 7200 = 2800, hence stamp 251.
  struct Case {
    const char* name;
    std::optional<sql::Duration> db_expiry;
    std::vector<std::optional<sql::Duration>> table_expiries;
    std::uint64_t first_kept;  // 1 when nothing is deleted
  };
  // In the case of 7200.9 s the fraction matters: dropped, it gives 2800 and stamp 251, whereas
  // rounding up would give 2799, fall back to the timestamp at 2000 and keep everything from 100
  // on. At 9000 s the cutoff is 1000, before the first timestamp, so nothing is deleted.
  const Case cases[] = {
      {"no change feed anywhere: up to the versionstamp current at ts", std::nullopt, {}, 280},
      {"the table's longer retention holds for the database", sql::Duration{3600, 0}, {sql::Duration{7200, 0}, std::nullopt}, 251},
      {"the database's longer retention wins over a table's", sql::Duration{7200, 0}, {sql::Duration{3600, 0}}, 251},
      {"only whole seconds count", std::nullopt, {sql::Duration{7200, 900'000'000}, sql::Duration{0, 500'000'000}}, 251},
      {"no timestamp recorded that long ago", sql::Duration{9000, 0}, {}, 1},
      {"ts below the retention", sql::Duration{20000, 0}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_store();
    {
      auto tx = writer();
      test::define_database(tx, "app", "main", c.db_expiry);
      int n = 0;
      // Tables are named t1, t2 and so on, while the seeded entries name another table: retention
      // is settled for the database as a whole, not per table of an entry.
      for (const auto& expiry : c.table_expiries) test::define_table(tx, "app", "main", "t" + std::to_string(++n), expiry);
      test::define_database(tx, "app", "other");  // no timestamps: its entries stay
      commit(tx);
    }
    seed_feed("app", "main", 1, 300, {{2000, 100}, {2800, 251}, {5000, 280}});
    seed_feed("app", "other", 1, 3, {});
    ASSERT_TRUE(ds_->garbage_collect_stale_change_feeds(10000).has_value());
    const auto kept = change_feed("app", "main");
    // Entries run without gaps up to 300, so keeping from 251 on leaves 300 - 251 + 1 = 50.
    ASSERT_EQ(kept.size(), 300 - c.first_kept + 1);
    EXPECT_EQ(kept.front(), c.first_kept) << "the entry stamped with the watermark stays";
    EXPECT_EQ(kept.back(), 300u);
    EXPECT_EQ(change_feed("app", "other").size(), 3u);
  }
}

TEST_F(NodeTickTest, TheCollectorDeletesInBatchesUntilNothingIsLeft) {
  // 250 due entries with batches of 100 (100, 100, 50), exactly 100 with a final empty batch, and a
  // batch of 1: the same outcome.
  struct Case {
    std::uint64_t due;
    std::optional<std::uint32_t> limit;
  };
  for (const Case c : {Case{250, std::nullopt}, Case{100, cf::kGcBatch}, Case{7, 1}}) {
    SCOPED_TRACE(c.due);
    fresh_store();
    // Five entries beyond the due ones show where the deletion stops: with 250 due, 251 to 255
    // must remain.
    seed_feed("app", "main", 1, c.due + 5, {});
    auto tx = writer();
    // Calls the collector for one database with an explicit watermark, so no definitions or
    // timestamps are needed. The watermark is the first entry to keep, hence due + 1.
    ASSERT_TRUE(cf::gc_database(tx, "app", "main", stamp(c.due + 1), c.limit).has_value());
    commit(tx);
    const auto kept = change_feed("app", "main");
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front(), c.due + 1);
  }
}

TEST_F(NodeTickTest, ATickCollectsWhatWasStampedBeforeItWhenNoChangeFeedIsDefined) {
  {
    auto tx = writer();
    test::define_database(tx, "app", "main");
    // With the counter preset to 10, the tick takes stamp 11, the highest of the entries seeded
    // below. Without a retention that stamp is the watermark, so 9 and 10 go.
    ASSERT_TRUE(tx.set(key::DatabaseVersionstamp{"app", "main"}.encode().value(), bytes_of(stamp(10))).has_value());
    commit(tx);
  }
  seed_feed("app", "main", 9, 11, {});
  ASSERT_TRUE(ds_->tick_at(at_second(5000)).has_value());
  EXPECT_EQ(timestamp("app", "main", 5000), bytes_of(stamp(11)));
  EXPECT_EQ(change_feed("app", "main"), std::vector<std::uint64_t>{11}) << "phase 2 sees phase 1's timestamp";
}

// Ticks ten times, collecting each time, and checks which timestamps remain. With 3 s the last
// cutoff is 1009 - 3 = 1006, so 1006 to 1009 stay along with the oldest, 1000.
TEST_F(NodeTickTest, CollectionKeepsTheOldestTimestampAndThoseTheRetentionStillNeeds) {
  struct Case {
    const char* name;
    std::optional<sql::Duration> db_expiry;
    std::vector<std::uint64_t> kept;
  };
  // Ten ticks, at 1000 … 1009.
  const Case cases[] = {
      {"no change feed: the oldest and the current", std::nullopt, {1000, 1009}},
      {"a retention of 3 s: the oldest and the last four", sql::Duration{3, 0}, {1000, 1006, 1007, 1008, 1009}},
      {"ticked for less than the retention: all", sql::Duration{20, 0},
       {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_store();
    {
      auto tx = writer();
      test::define_database(tx, "app", "main", c.db_expiry);
      commit(tx);
    }
    for (std::int64_t s = 1000; s < 1010; ++s) ASSERT_TRUE(ds_->tick_at(at_second(s)).has_value());
    EXPECT_EQ(timestamps("app", "main"), c.kept);
    EXPECT_EQ(counter("app", "main"), bytes_of(stamp(10))) << "one advance per tick, whatever was pruned";
    // A reader asking for a time in the pruned span starts from the oldest entry, below every
    // change-feed entry left; before the oldest there is still nothing.
    auto tx = ds_->transaction(false).value();
    std::uint64_t latest = 0;  // the latest kept second not after 1004
    // The seconds ascend, so the last one that passes the test wins: 1000 in the first two cases,
    // where 1004 was pruned, and 1004 in the third.
    for (std::uint64_t k : c.kept) latest = k <= 1004 ? k : latest;
    // The tick at second 1000 took stamp 1, so second s has stamp s - 999: a lookup for 1004 gives
    // stamp 1 from entry 1000 or stamp 5 from its own entry.
    EXPECT_EQ(tx.versionstamp_for_timestamp(1004, "app", "main").value(), stamp(latest - 999));
    EXPECT_EQ(tx.versionstamp_for_timestamp(999, "app", "main").value(), std::nullopt);
    EXPECT_EQ(tx.timestamp_entry_for(1009, "app", "main").value(), (kvs::TimestampEntry{1009, stamp(10)}));
  }
}

TEST_F(NodeTickTest, ManyStaleTimestampsArePrunedInBatches) {
  {
    auto tx = writer();
    test::define_database(tx, "app", "main");
    commit(tx);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seeded;
  // Second and stamp count are the same number here. Without a retention the watermark is the
  // timestamp at 250, leaving the 248 between it and the oldest to be pruned.
  for (std::uint64_t s = 1; s <= 250; ++s) seeded.emplace_back(s, s);
  seed_feed("app", "main", 1, 3, seeded);
  ASSERT_TRUE(ds_->garbage_collect_stale_change_feeds(10000).has_value());
  EXPECT_EQ(timestamps("app", "main"), (std::vector<std::uint64_t>{1, 250}));
}

TEST_F(NodeTickTest, ARecordingPhaseReleasedOpenLeavesNothingAndIsReportedOnce) {
  {
    auto tx = writer();
    test::define_database(tx, "app", "a");
    test::define_database(tx, "app", "b");
    commit(tx);
  }
  // Must exist before the inner block ends, since the report is made when the open transaction is
  // destroyed there.
  log::CapturingSink sink;
  {
    // The first phase's work for both databases, abandoned before its commit.
    auto tx = ds_->transaction(true, kvs::LockMode::Optimistic).value();
    ASSERT_TRUE(tx.set_timestamp_for_versionstamp(1000, "app", "a").has_value());
    ASSERT_TRUE(tx.set_timestamp_for_versionstamp(1000, "app", "b").has_value());
  }
  for (const char* db : {"a", "b"}) {
    SCOPED_TRACE(db);
    EXPECT_EQ(counter("app", db), std::nullopt);
    EXPECT_EQ(timestamp_count("app", db), 0u);
  }
  int reports = 0;
  for (const auto& e : sink.events()) {
    // Adds one for each matching event; the exact count matters because the abandoned transaction
    // touched two databases yet must be reported once.
    reports += e.level == log::Level::Warn && e.message == "A transaction was dropped without being committed or cancelled";
  }
  EXPECT_EQ(reports, 1);
  ASSERT_TRUE(ds_->tick_at(at_second(1000)).has_value()) << "the next tick records the second afresh";
  // A counter at 1 and not 2 shows that the abandoned advance was not kept.
  EXPECT_EQ(counter("app", "a"), bytes_of(stamp(1)));
}

}  // namespace engine_dbs_node_agent_tick_test
}  // namespace tolvane::dbs
