// A commit is refused for a true conflict only: another transaction committed a different version
// of a key it wrote after its snapshot. The store's own check reaches back only as far as its
// write buffers keep history; beyond that (after the recovery of a log, or a transaction held open
// across many other commits) the keys are checked against the store itself.
#include <gtest/gtest.h>

#include <string>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/rocksdb/tuning.h"
#include "engine/kvs/transaction.h"
#include "testing/open_store_copy.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::rocksdb {
namespace engine_kvs_rocksdb_commit_history_test {

Key key_of(std::string_view text) { return Key(text.begin(), text.end()); }

// Commits of other keys holding more bytes than the write buffers keep for the conflict check.
void commit_past_the_kept_history(const std::shared_ptr<Db>& db) {
  const Val big(1024 * 1024, 'h');
  const std::uint64_t rounds = storage_write_buffer_memory_bound() / big.size() + 16;
  for (std::uint64_t i = 0; i < rounds; ++i) {
    Transaction other = Transaction::begin(db, true).value();
    ASSERT_TRUE(other.set(key_of("other" + std::to_string(i % 4)), big).has_value());
    ASSERT_TRUE(other.commit().has_value());
  }
}

std::optional<Val> stored(const std::shared_ptr<Db>& db, std::string_view key) {
  Transaction tx = Transaction::begin(db, false).value();
  auto got = tx.get(key_of(key)).value();
  (void)tx.cancel();
  return got;
}

// What another transaction does to the held transaction's key while it stays open.
enum class Meanwhile { Nothing, WritesAnotherKey, WritesTheSameVersion, WritesAnotherVersion, DeletesIt };

TEST(CommitHistory, ATransactionHeldAcrossMoreThanTheKeptHistoryFailsOnlyForATrueConflict) {
  struct Case {
    Meanwhile meanwhile;
    bool key_existed;
    bool commits;
  };
  const Case cases[] = {
      {Meanwhile::Nothing, false, true},
      {Meanwhile::Nothing, true, true},
      {Meanwhile::WritesAnotherKey, true, true},
      {Meanwhile::WritesTheSameVersion, true, true},
      {Meanwhile::WritesAnotherVersion, true, false},
      {Meanwhile::WritesAnotherVersion, false, false},
      {Meanwhile::DeletesIt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.meanwhile)) + (c.key_existed ? ", key existed" : ", new key"));
    test::TempDir dir;
    auto db = Db::open(dir.sub("store")).value();
    if (c.key_existed) {
      Transaction seed = Transaction::begin(db, true).value();
      ASSERT_TRUE(seed.set(key_of("held"), key_of("v0")).has_value());
      ASSERT_TRUE(seed.commit().has_value());
    }
    Transaction held = Transaction::begin(db, true).value();
    ASSERT_TRUE(held.set(key_of("held"), key_of("mine")).has_value());
    ASSERT_TRUE(held.set(key_of("mine too"), key_of("x")).has_value());

    Transaction other = Transaction::begin(db, true).value();
    switch (c.meanwhile) {
      case Meanwhile::Nothing: break;
      case Meanwhile::WritesAnotherKey: ASSERT_TRUE(other.set(key_of("elsewhere"), key_of("y")).has_value()); break;
      case Meanwhile::WritesTheSameVersion: ASSERT_TRUE(other.set(key_of("held"), key_of("v0")).has_value()); break;
      case Meanwhile::WritesAnotherVersion: ASSERT_TRUE(other.set(key_of("held"), key_of("theirs")).has_value()); break;
      case Meanwhile::DeletesIt: ASSERT_TRUE(other.del(key_of("held")).has_value()); break;
    }
    ASSERT_TRUE(other.commit().has_value());
    commit_past_the_kept_history(db);

    const auto committed = held.commit();
    if (c.commits) {
      ASSERT_TRUE(committed.has_value()) << committed.error().to_string();
      EXPECT_EQ(stored(db, "held"), key_of("mine"));
      EXPECT_EQ(stored(db, "mine too"), key_of("x"));
    } else {
      ASSERT_FALSE(committed.has_value());
      EXPECT_EQ(committed.error().to_string(),
                "There was a problem with a datastore transaction: Resource busy: another transaction changed the "
                "same data and committed first; the transaction may be run again");
      EXPECT_FALSE(stored(db, "mine too").has_value()) << "nothing of a refused commit is stored";
    }
    EXPECT_TRUE(held.cancel().error().to_string().find("finished") != std::string::npos);
  }
}

// Beyond the kept history a range deleted whole goes into the store's batch too, before the keys:
// what the store held under it is gone, and a key written into it afterwards stands.
TEST(CommitHistory, ATransactionHeldAcrossMoreThanTheKeptHistoryCommitsItsDeletedRanges) {
  using namespace std::string_literals;
  const std::string root = "/*n\0*d\0*t\0+g"s;
  const std::string guard = "/*n\0*d\0*t\0*rec"s;
  test::TempDir dir;
  auto db = Db::open(dir.sub("store")).value();
  {
    Transaction seed = Transaction::begin(db, true).value();
    for (const char* tail : {"1", "2", "3"}) ASSERT_TRUE(seed.set(key_of(root + tail), key_of("v")).has_value());
    ASSERT_TRUE(seed.set(key_of(guard), key_of("g")).has_value());
    ASSERT_TRUE(seed.commit().has_value());
  }
  Transaction held = Transaction::begin(db, true).value();
  ASSERT_TRUE(held.delete_prefix_guarded_by(key_of(guard), key_of(root)).has_value());
  ASSERT_TRUE(held.set(key_of(root + "2"), key_of("after")).has_value());
  commit_past_the_kept_history(db);
  const auto committed = held.commit();
  ASSERT_TRUE(committed.has_value()) << committed.error().to_string();
  EXPECT_FALSE(stored(db, root + "1").has_value());
  EXPECT_EQ(stored(db, root + "2"), key_of("after"));
  EXPECT_FALSE(stored(db, root + "3").has_value());
  EXPECT_FALSE(stored(db, guard).has_value());
}

// Within the kept history the store's own check decides, with the same text.
TEST(CommitHistory, AConflictWithinTheKeptHistoryIsTheSameWriteConflict) {
  test::TempDir dir;
  auto db = Db::open(dir.sub("store")).value();
  Transaction first = Transaction::begin(db, true).value();
  Transaction second = Transaction::begin(db, true).value();
  ASSERT_TRUE(first.set(key_of("k"), key_of("1")).has_value());
  ASSERT_TRUE(second.set(key_of("k"), key_of("2")).has_value());
  ASSERT_TRUE(second.commit().has_value());
  const auto refused = first.commit();
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().to_string().find("Resource busy: another transaction changed the same data"),
            std::string::npos);
  EXPECT_EQ(stored(db, "k"), key_of("2"));
}

// A store whose log held more than a write buffer when its process ended opens, and its first
// transactions commit: the recovery flushes the log out of the write buffers, so their snapshot
// lies before any history the buffers keep. The log is made by one commit larger than a buffer,
// copied at once: its flush takes longer than the copy of the log.
TEST(CommitHistory, TheFirstCommitsAfterRecoveringALogLargerThanAWriteBufferSucceed) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  const std::string copy = dir.sub("crashed");
  const Val value(1024 * 1024, 'r');
  const int pairs = static_cast<int>(storage_write_buffer_size() / value.size()) + 4;
  {
    auto db = Db::open(path).value();
    Transaction tx = Transaction::begin(db, true).value();
    for (int i = 0; i < pairs; ++i) ASSERT_TRUE(tx.set(key_of("r" + std::to_string(i)), value).has_value());
    ASSERT_TRUE(tx.commit().has_value());
    test::copy_open_store(path, copy);
  }
  auto opened = Db::open(copy);
  ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
  auto db = *opened;
  for (int i = 0; i < 3; ++i) {
    Transaction tx = Transaction::begin(db, true).value();
    const auto before = tx.get(key_of("r1"));
    ASSERT_TRUE(before.has_value()) << before.error().to_string();
    ASSERT_TRUE(before->has_value() || i > 0) << "the whole commit or none of it was recovered";
    ASSERT_TRUE(tx.set(key_of("r1"), key_of("after")).has_value());
    const auto committed = tx.commit();
    ASSERT_TRUE(committed.has_value()) << i << ": " << committed.error().to_string();
  }
  EXPECT_EQ(stored(db, "r1"), key_of("after"));
}

}  // namespace engine_kvs_rocksdb_commit_history_test
}  // namespace tolvane::kvs::rocksdb
