// Definitions shared between the transactions of one store: a later transaction answers from what
// an earlier one read, and a change of definitions, committed by any transaction, is seen by every
// transaction begun after it; a cancelled change and an older snapshot's reads are never seen.
#include "engine/kvs/shared_definition_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key/table.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/stored/definitions.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_shared_definition_cache_test {

using namespace std::string_view_literals;

Key raw(std::string_view s) { return Key(s.begin(), s.end()); }

TEST(KeyHoldsDefinitions, OnlyPlainDataKeysAreLeftOut) {
  const sql::Id id{std::string("cam_a")};
  struct Case {
    const char* what;
    Key key;
    bool definitions;
  };
  const std::vector<Case> cases = {
      {"record", key::thing_key_new("app", "main", "cam", id).encode().value(), false},
      {"graph edge", raw("/*app\0*main\0*cam\0~x"sv), false},
      {"index entry", raw("/*app\0*main\0*cam\0+cam_name\0*x"sv), false},
      {"full-text index state", raw("/*app\0*main\0*cam\0!bsix\0"sv), false},
      {"change feed", raw("/*app\0*main\0#0123456789*cam\0"sv), false},
      {"versionstamp", raw("/*app\0*main\0!vs"sv), false},
      {"timestamp", raw("/*app\0*main\0!ts12345678"sv), false},
      {"heartbeat", raw("/!hb12345678/0123456789abcdef"sv), false},
      {"node", raw("/!nd0123456789abcdef"sv), false},
      {"field definition", key::TableField{"app", "main", "cam", "name"}.encode().value(), true},
      {"index definition", raw("/*app\0*main\0*cam\0!ixcam_name\0"sv), true},
      {"live query", raw("/*app\0*main\0*cam\0!lq0123456789abcdef"sv), true},
      {"table definition", raw("/*app\0*main\0!tbcam\0"sv), true},
      {"the table's own key", raw("/*app\0*main\0*cam\0"sv), true},
      {"namespace definition", raw("/!nsapp\0"sv), true},
      {"namespace id generator", raw("/!ni"), true},
      {"node live query", raw("/$0123456789abcdef!lq"), true},
      {"a name with no end", raw("/*app"), true},
      {"not a key of ours", raw("x"), true},
      {"empty", Key{}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(key_holds_definitions(c.key), c.definitions) << c.what;
}

class SharedDefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = rocksdb::Db::open(dir_.sub("db")).value(); }

  Transaction begin(bool write) { return Transaction::begin(db_, write).value(); }

  static Key field_key(std::string_view name) { return key::TableField{"app", "main", "cam", name}.encode().value(); }
  // A field definition whose comment tells definitions apart.
  static Val field_bytes(std::string_view note) {
    sql::DefineFieldStatement d;
    d.what.value = "cam";
    d.comment = sql::Strand{std::string(note)};
    return sql::stored::field_definition_to_bytes(d).value();
  }

  static SharedDefs<sql::DefineFieldStatement> fields(Transaction& tx) {
    return catalogue::list<def::Field>(tx, "app"sv, "main"sv, "cam"sv).value();
  }
  std::size_t field_count() {
    Transaction tx = begin(false);
    return fields(tx)->size();
  }
  void define_field(std::string_view name) {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(field_key(name), field_bytes(name)).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }

  test::TempDir dir_;
  std::shared_ptr<rocksdb::Db> db_;
};

TEST_F(SharedDefinitionsTest, ALaterTransactionAnswersFromWhatAnEarlierOneRead) {
  define_field("name");
  Transaction first = begin(false);
  const auto read = fields(first);
  ASSERT_EQ(read->size(), 1u);
  ASSERT_TRUE(first.cancel().has_value());
  Transaction second = begin(false);
  EXPECT_EQ(fields(second).get(), read.get());  // the same shared list, not read again
}

TEST_F(SharedDefinitionsTest, AnEndedTransactionTakesNothingShared) {
  define_field("name");
  ASSERT_EQ(field_count(), 1u);  // now shared
  Transaction ended = begin(false);
  ASSERT_TRUE(ended.cancel().has_value());
  auto listed = catalogue::list<def::Field>(ended, "app"sv, "main"sv, "cam"sv);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind(), EngineErrorKind::TxFinished);
}

TEST_F(SharedDefinitionsTest, WritingDataKeepsTheSharedDefinitions) {
  define_field("name");
  ASSERT_EQ(field_count(), 1u);
  const std::uint64_t generation = db_->definitions().generation();
  const std::size_t entries = db_->definitions().size();
  {
    Transaction tx = begin(true);
    const Key record = key::thing_key_new("app", "main", "cam", sql::Id{std::int64_t{1}}).encode().value();
    ASSERT_TRUE(tx.set(record, raw("v")).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  EXPECT_EQ(db_->definitions().generation(), generation);
  EXPECT_EQ(db_->definitions().size(), entries);
}

TEST_F(SharedDefinitionsTest, ACommittedChangeIsSeenByTheNextTransaction) {
  ASSERT_EQ(field_count(), 0u);  // the empty listing is now shared
  define_field("name");
  EXPECT_EQ(field_count(), 1u);
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.del(field_key("name")).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  EXPECT_EQ(field_count(), 0u);
}

TEST_F(SharedDefinitionsTest, ACancelledChangeIsNeverShared) {
  ASSERT_EQ(field_count(), 0u);
  {
    Transaction tx = begin(true);
    ASSERT_TRUE(tx.set(field_key("name"), field_bytes("name")).has_value());
    EXPECT_EQ(fields(tx)->size(), 1u);  // its own view, kept to itself
    ASSERT_TRUE(tx.cancel().has_value());
  }
  EXPECT_EQ(field_count(), 0u);
  {
    Transaction dropped = begin(true);
    ASSERT_TRUE(dropped.set(field_key("name"), field_bytes("name")).has_value());
    EXPECT_EQ(fields(dropped)->size(), 1u);
  }  // released uncommitted
  EXPECT_EQ(field_count(), 0u);
}

TEST_F(SharedDefinitionsTest, AnOlderSnapshotNeitherSeesNorLeavesItsReads) {
  Transaction older = begin(false);  // begun before the change
  define_field("name");
  // Its snapshot has no field; reading that now must not reach the transactions after the change.
  EXPECT_EQ(fields(older)->size(), 0u);
  EXPECT_EQ(field_count(), 1u);
  Transaction newer = begin(false);
  EXPECT_EQ(fields(newer)->size(), 1u);
  // And one begun before a change does not take the entries read after it.
  Transaction before_second = begin(false);
  define_field("room");
  EXPECT_EQ(field_count(), 2u);
  EXPECT_EQ(fields(before_second)->size(), 1u);
}

TEST_F(SharedDefinitionsTest, AFailedCommitOfDefinitionsStillEndsTheGeneration) {
  ASSERT_EQ(field_count(), 0u);
  Transaction loser = begin(true);
  ASSERT_TRUE(loser.set(field_key("name"), field_bytes("room")).has_value());
  define_field("name");  // commits first: the loser's commit conflicts
  const std::uint64_t generation = db_->definitions().generation();
  EXPECT_FALSE(loser.commit().has_value());
  EXPECT_EQ(db_->definitions().generation(), generation + 1);
  EXPECT_EQ(field_count(), 1u);
}

// The five listings taken at once answer what each listing answers, in every transaction that
// shares the store's definitions; one that does not share gets no set and lists alone.
TEST_F(SharedDefinitionsTest, TheTablesListingsTakenTogetherAnswerAsEachListingDoes) {
  define_field("name");
  const auto lists = [](Transaction& tx) { return catalogue::table_lists(tx, "app"sv, "main"sv, "cam"sv); };
  const auto expect_as_listed = [](Transaction& tx, const TableLists& all, const char* what) {
    const auto same = [&](const auto& listed, const auto& together) {
      ASSERT_TRUE(listed.has_value()) << what;
      EXPECT_EQ(**listed, *together) << what;
    };
    same(catalogue::list<def::Field>(tx, "app"sv, "main"sv, "cam"sv), all.fields);
    same(catalogue::list<def::Index>(tx, "app"sv, "main"sv, "cam"sv), all.indexes);
    same(catalogue::list<def::Event>(tx, "app"sv, "main"sv, "cam"sv), all.events);
    same(catalogue::list<def::View>(tx, "app"sv, "main"sv, "cam"sv), all.views);
    same(catalogue::list<def::LiveQuery>(tx, "app"sv, "main"sv, "cam"sv), all.lives);
  };
  SharedDef<TableLists> first;
  {
    Transaction tx = begin(false);
    auto all = lists(tx);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ((*all)->fields->size(), 1u);
    expect_as_listed(tx, **all, "the transaction that listed them");
    first = *all;
  }
  Transaction older = begin(false);  // begun before the change below
  {
    Transaction tx = begin(false);
    auto all = lists(tx);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->get(), first.get());  // taken from the shared cache, not listed again
    expect_as_listed(tx, **all, "a later transaction");
  }
  {
    Transaction writer = begin(true);
    ASSERT_TRUE(writer.set(field_key("room"), field_bytes("room")).has_value());
    EXPECT_FALSE(lists(writer).has_value());  // its own view: listed alone
    EXPECT_EQ(fields(writer)->size(), 2u);
    ASSERT_TRUE(writer.commit().has_value());
  }
  {
    Transaction tx = begin(false);
    auto all = lists(tx);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ((*all)->fields->size(), 2u);
    expect_as_listed(tx, **all, "a transaction after the change");
  }
  auto old_view = lists(older);
  ASSERT_TRUE(old_view.has_value());
  EXPECT_EQ((*old_view)->fields->size(), 1u);
  expect_as_listed(older, **old_view, "a transaction begun before the change");
}

// A transaction that took the set and then ends its sharing (by writing a definition) answers each
// listing as it would had it listed them one by one: the lists it was answered, not re-read.
TEST_F(SharedDefinitionsTest, AfterTheSharingEndsEachListingAnswersWhatTheSetAnswered) {
  define_field("name");
  {
    Transaction warm = begin(false);
    ASSERT_TRUE(catalogue::table_lists(warm, "app"sv, "main"sv, "cam"sv).has_value());
  }
  for (const bool by_write : {true, false}) {
    Transaction tx = begin(true);
    auto all = catalogue::table_lists(tx, "app"sv, "main"sv, "cam"sv);
    ASSERT_TRUE(all.has_value());
    if (by_write) {
      ASSERT_TRUE(tx.set(field_key("room"), field_bytes("room")).has_value());
    } else {
      ASSERT_FALSE(tx.cache().remove(raw("unrelated")).has_value());
    }
    EXPECT_FALSE(tx.cache().sharing());
    EXPECT_FALSE(catalogue::table_lists(tx, "app"sv, "main"sv, "cam"sv).has_value());
    EXPECT_EQ(fields(tx).get(), (*all)->fields.get()) << by_write;
    auto lives = catalogue::list<def::LiveQuery>(tx, "app"sv, "main"sv, "cam"sv);
    ASSERT_TRUE(lives.has_value());
    EXPECT_EQ(lives->get(), (*all)->lives.get()) << by_write;
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

}  // namespace engine_kvs_shared_definition_cache_test
}  // namespace tolvane::kvs
