// Change feeds on a real store: what commit writes (counters, entry keys, values) and how a read
// groups the entries back into change sets.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/cf/change_feed_read.h"
#include "engine/cf/change_feed_writer.h"
#include "engine/cf/table_mutations_codec.h"
#include "engine/cnf/value_budget.h"
#include "engine/err/within_memory.h"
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

// `count` records of table `tb` set to texts of `size` bytes, ids from `first` on: one commit's
// changes past 64 KiB at 100 records of 1 kB.
std::vector<std::pair<std::string, TableMutation>> texts(const std::string& tb, int count, std::size_t size = 1000,
                                                         int first = 1) {
  std::vector<std::pair<std::string, TableMutation>> out;
  for (int i = first; i < first + count; ++i) {
    out.emplace_back(tb, TableMutation::RecordSet{rec(tb, i), sql::Value(sql::Strand{std::string(size, 'x')})});
  }
  return out;
}

std::vector<std::pair<std::string, TableMutation>> operator+(std::vector<std::pair<std::string, TableMutation>> a,
                                                             const std::vector<std::pair<std::string, TableMutation>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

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
    return change_feed_read(tx, "app", "main", tb, since, limit, std::nullopt);
  }

  // The read as a statement held to `budget` makes it, under an account of that many bytes.
  Result<std::vector<VersionedChanges>> read_within(std::uint64_t budget, std::optional<std::string_view> tb,
                                                    std::uint64_t since, std::optional<std::uint32_t> limit = std::nullopt) {
    return err::within_budget(budget, [&]() -> Result<std::vector<VersionedChanges>> {
      Transaction tx = begin(false);
      return change_feed_read(tx, "app", "main", tb, sql::ShowSince::Versionstamp{since}, limit,
                              cnf::statement_value_budget());
    });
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

// However many changes one commit makes to a table, they stand in one entry under one versionstamp,
// and the commit's other tables take the next counters (before, a table's changes past 64 KiB were
// split over several versionstamps, and the other tables moved on past them).
TEST_F(ChangeFeedTest, OneCommitsChangesToATableStandInOneEntry) {
  commit(texts("a", 100) + std::vector<std::pair<std::string, TableMutation>>{{"b", del("b", 1)}});
  EXPECT_EQ(stored(counter_), (Val{0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
  const bool a_first = stored(entry_key(1, "a")).has_value();
  const auto a = stored(entry_key(a_first ? 1 : 2, "a"));
  ASSERT_TRUE(a.has_value());
  EXPECT_GT(a->size(), std::size_t{100'000});
  EXPECT_EQ(table_mutations_decode(*a).value().mutations.size(), 100u);
  EXPECT_TRUE(stored(entry_key(a_first ? 2 : 1, "b")).has_value());
  const auto sets = read("a", sql::ShowSince::Versionstamp{0}).value();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].versionstamp, versionstamp_of_counter(a_first ? 1 : 2));
  EXPECT_EQ(sets[0].changes.tables.at(0).mutations.size(), 100u);
}

// A limit counts a commit's large changes to a table once: LIMIT 1 answers the whole commit.
TEST_F(ChangeFeedTest, ALimitCountsALargeCommitOnce) {
  commit(texts("a", 100));
  commit({{"a", del("a", 101)}});
  const auto one = read("a", sql::ShowSince::Versionstamp{0}, 1).value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].changes.tables.at(0).mutations.size(), 100u);
  const auto two = read("a", sql::ShowSince::Versionstamp{0}, 2).value();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], (VersionedChanges{versionstamp_of_counter(2), {{TableMutations{"a", {del("a", 101)}}}}}));
}

// A read held to 1 MiB (a record's share 174762 bytes) holds a set of 100 kB whole, refuses one of
// 200 kB by its versionstamp with the counter to read on from, passes over it unread for another
// table, and reads on from that counter.
TEST_F(ChangeFeedTest, ASetPastWhatAReadMayHoldIsRefusedByItsVersionstamp) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  commit(texts("a", 100));                                   // counter 1
  commit(texts("a", 200, 1000, 101));                        // counter 2
  commit({{"b", del("b", 1)}});                              // counter 3
  commit({{"a", del("a", 1)}});                              // counter 4
  const auto held = read_within(kMiB, "a", 0, 1);
  ASSERT_TRUE(held.has_value()) << held.error().to_string();
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ(held->at(0).changes.tables.at(0).mutations.size(), 100u);
  const std::string refusal =
      "The change set at versionstamp 131072 takes more memory than its statement may hold within the value budget of "
      "1048576 bytes (the statement's own); read past it with SINCE 3 or later";
  for (const std::optional<std::string_view> tb : {std::optional<std::string_view>("a"), std::optional<std::string_view>()}) {
    for (const std::uint64_t since : {std::uint64_t{0}, std::uint64_t{2}}) {
      SCOPED_TRACE(fmt::format("{} since {}", tb.value_or("every table"), since));
      const auto refused = read_within(kMiB, tb, since);
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().kind(), EngineErrorKind::ChangeSetTooLarge);
      EXPECT_EQ(refused.error().to_string(), refusal);
    }
  }
  const auto past = read_within(kMiB, std::nullopt, 3);
  ASSERT_TRUE(past.has_value()) << past.error().to_string();
  EXPECT_EQ(*past, (std::vector<VersionedChanges>{{versionstamp_of_counter(3), {{TableMutations{"b", {del("b", 1)}}}}},
                                                  {versionstamp_of_counter(4), {{TableMutations{"a", {del("a", 1)}}}}}}));
  const auto other = read_within(kMiB, "b", 0);
  ASSERT_TRUE(other.has_value()) << other.error().to_string();
  EXPECT_EQ(other->size(), 1u);
  // At a budget with room for it, and for a reader held to none, the set is answered whole.
  for (const bool bounded : {true, false}) {
    const auto whole = bounded ? read_within(8 * kMiB, "a", 2, 1) : read("a", sql::ShowSince::Versionstamp{2}, 1);
    ASSERT_TRUE(whole.has_value()) << whole.error().to_string();
    ASSERT_EQ(whole->size(), 1u);
    EXPECT_EQ(whole->at(0).changes.tables.at(0).mutations.size(), 200u);
  }
}

// A set small when stored but large once decoded (many small numbers) is refused by its
// versionstamp as well, where the memory it takes is refused while no earlier set is held.
TEST_F(ChangeFeedTest, ASetRefusedMemoryOnItsOwnIsRefusedByItsVersionstamp) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  sql::Array numbers;
  for (int i = 0; i < 30'000; ++i) numbers.values.emplace_back(sql::Number(std::int64_t{i % 100}));
  commit({{"a", TableMutation::RecordSet{rec("a", 1), sql::Value(std::move(numbers))}}});
  ASSERT_LT(stored(entry_key(1, "a"))->size(), cnf::record_size_limit(kMiB)) << "stored, it is within the share";
  const auto refused = read_within(kMiB, "a", 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), EngineErrorKind::ChangeSetTooLarge) << refused.error().to_string();
  EXPECT_TRUE(refused.error().to_string().ends_with("read past it with SINCE 2 or later")) << refused.error().to_string();
  ASSERT_TRUE(read_within(8 * kMiB, "a", 0).has_value());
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
// Entries an earlier build wrote for one commit under consecutive versionstamps (a table's changes
// split in parts) read back as they stand, one set per versionstamp: nothing in them tells a
// commit's parts from commits of their own.
TEST_F(ChangeFeedReadTest, EntriesOfOneCommitUnderConsecutiveVersionstampsReadAsTheyStand) {
  {
    Transaction tx = begin(true);
    put(tx, 3, "a", 3);
    put(tx, 4, "a", 4);
    ASSERT_TRUE(tx.commit().has_value());
  }
  const auto got = read("a", sql::ShowSince::Versionstamp{3}).value();
  EXPECT_EQ(got, (std::vector{set_of(3, {TableMutations{"a", {del("a", 3)}}}), set_of(4, {TableMutations{"a", {del("a", 4)}}})}));
}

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
