// DEFINE TABLE: the bytes and ids it stores, the table-define change it records under a kept
// feed, and for a view the emptied key space, the registrations under its sources and the rebuild.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cf/table_mutation.h"
#include "engine/cf/table_mutations_codec.h"
#include "engine/key/database.h"
#include "engine/key/table.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/change_feed_buffer.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/sql/ast/statements/define.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_define_table_test {

// Runs DEFINE TABLE statements in one transaction and compares what they leave there: raw records
// by key, the buffered change feed and the views' registrations. Expected records are spelled out
// byte by byte, so a change of the stored layout fails here even if writing and reading still
// agree. State carries over between the statements of a test: ids go on counting, feed entries add
// up and parents made on demand stay. Order therefore matters, above all whether the namespace and
// database are defined explicitly first, as tables draw ids only under parents that have one.
kvs::Val table_bytes(std::initializer_list<int> b) {
  kvs::Val out;
  for (int x : b) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

kvs::Key table_key(std::string_view tb) { return key::DatabaseTable{"test", "test", tb}.encode().value(); }
// The source comes first: a registration lies under the table that is read, not under the view.
kvs::Key view_key(std::string_view source, std::string_view view) {
  return key::TableView{"test", "test", source, view}.encode().value();
}

class DefineTableTest : public StatementTest {
 protected:
  std::size_t feed_entries() { return txn_->lock()->change_feeds().entries().size(); }
  std::optional<sql::DefineTableStatement> registration(std::string_view source, std::string_view view) {
    auto bytes = raw(view_key(source, view));
    if (!bytes) return std::nullopt;
    return kvs::definition_from_bytes<sql::DefineTableStatement>(*bytes).value();
  }
};

TEST_F(DefineTableTest, TablesCountIdsWithinADatabaseThatHasOne) {
  ASSERT_EQ(answer("DEFINE NAMESPACE test; DEFINE DATABASE test; DEFINE TABLE person; DEFINE TABLE cam_a"), "NONE");
  EXPECT_EQ(raw(table_key("person")),
            table_bytes({1, 1, 0, 1, 6, 'p', 'e', 'r', 's', 'o', 'n', 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(raw(table_key("cam_a")),
            table_bytes({1, 1, 1, 1, 5, 'c', 'a', 'm', '_', 'a', 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0}));
  // The counter is keyed by the ids of the namespace and database, not by their names.
  const auto ids = key::DatabaseTableIdentifier{0, 0}.encode().value();
  EXPECT_EQ(ids.size(), 14u);
  EXPECT_EQ(raw(ids), table_bytes({0, 2, 0, 0, 0}));
  // Defined again: replaced whole with the next id; the first id is not given back.
  ASSERT_EQ(answer("DEFINE TABLE person DROP SCHEMAFULL COMMENT 'x'"), "NONE");
  // The statement carries no id of its own, so define_table draws another from the counter instead
  // of keeping the one stored.
  EXPECT_EQ(raw(table_key("person")), table_bytes({1, 1, 2, 1, 6, 'p', 'e', 'r', 's', 'o', 'n', 1, 1, 0, 1, 1, 0,
                                                   1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 'x'}));
  EXPECT_EQ(raw(ids), table_bytes({0, 3, 0, 0, 0}));
}

TEST_F(DefineTableTest, ParentsMadeOnDemandGiveNoIdAndStrictRefusesThem) {
  dbs::Options strict = opt_;
  strict.set_strict(true);
  // `strict` is a copy, so the later `answer` calls still run with the lenient `opt_`. The
  // namespace is checked first and is the one reported.
  auto r = run_with("DEFINE TABLE person", strict);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The namespace 'test' does not exist");
  EXPECT_EQ(raw(table_key("person")), std::nullopt);

  ASSERT_EQ(answer("DEFINE TABLE person"), "NONE");
  EXPECT_EQ(raw(table_key("person")),
            table_bytes({1, 0, 1, 6, 'p', 'e', 'r', 's', 'o', 'n', 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0}));
  // Parents created on demand have no id, so define_table skips the counter and its record is not
  // written.
  EXPECT_EQ(raw(key::DatabaseTableIdentifier{0, 0}.encode().value()), std::nullopt);
}

TEST_F(DefineTableTest, AKeptFeedRecordsTheDefinitionOfAPlainTableOnly) {
  ASSERT_EQ(answer("DEFINE TABLE person"), "NONE");
  EXPECT_EQ(feed_entries(), 0u);
  ASSERT_EQ(answer("DEFINE TABLE cam_log CHANGEFEED 1h"), "NONE");
  ASSERT_EQ(feed_entries(), 1u);
  const kvs::ChangeFeedEntry entry = txn_->lock()->change_feeds().entries().front();
  EXPECT_EQ(entry.tb, "cam_log");
  const auto stored = kvs::catalogue::get<kvs::def::Table>(*txn_->lock(), "test", "test", "cam_log").value();
  ASSERT_EQ(entry.mutations.size(), 1u);
  EXPECT_EQ(entry.mutations.front(), cf::table_mutation_encode(cf::TableMutation::TableDefine{stored}).value());
  // A view keeps no table-define change, with or without its own feed.
  ASSERT_EQ(answer("DEFINE TABLE seen CHANGEFEED 1h AS SELECT * FROM person"), "NONE");
  // person is empty, so the rebuild writes no record whose change could add an entry; the count
  // reflects the view's definition alone.
  EXPECT_EQ(feed_entries(), 1u);
}

TEST_F(DefineTableTest, ADatabaseFeedRecordsOnlyTheDefinitionsOfTablesWithTheirOwnFeed) {
  // define_table looks at the table's own CHANGEFEED clause; the database's does not stand in for
  // it.
  ASSERT_EQ(answer("DEFINE DATABASE test CHANGEFEED 1h; DEFINE TABLE person"), "NONE");
  EXPECT_EQ(feed_entries(), 0u);
  ASSERT_EQ(answer("DEFINE TABLE cam_log CHANGEFEED 1h"), "NONE");
  ASSERT_EQ(feed_entries(), 1u);
  EXPECT_EQ(txn_->lock()->change_feeds().entries().front().tb, "cam_log");
}

TEST_F(DefineTableTest, AViewIsEmptiedRegisteredUnderItsSourcesAndFedFromThem) {
  ASSERT_EQ(answer("DEFINE NAMESPACE test; DEFINE DATABASE test"), "NONE");
  ASSERT_EQ(answer("CREATE person:1 SET age = 30; CREATE person:2 SET age = 10; CREATE cam_a:1 SET age = 40"), "[{ age: 40, id: cam_a:1 }]");
  // Left over from before: gone once the view is defined.
  ASSERT_EQ(answer("CREATE adults:old SET age = 99"), "[{ age: 99, id: adults:old }]");
  // A field definition is planted to show that emptying removes what lies under the table's root
  // and not just records; its key matters here, not its content.
  put_raw(key::TableField{"test", "test", "adults", "age"}.encode().value(), table_bytes({1}));

  ASSERT_EQ(answer("DEFINE TABLE adults AS SELECT age FROM person, cam_a WHERE age > 18"), "NONE");
  EXPECT_EQ(stored_record("adults", sql::Id{std::string("old")}), "NONE");
  EXPECT_EQ(raw(key::TableField{"test", "test", "adults", "age"}.encode().value()), std::nullopt);
  // person is rebuilt first and writes age 30, person:2 is left out as 10 > 18 is false, then
  // cam_a:1 overwrites adults:1 with 40.
  EXPECT_EQ(answer("SELECT * FROM adults"), "[{ age: 40, id: adults:1 }]");
  // person:1 and cam_a:1 both feed adults:1; the last rebuilt source wins.
  for (const char* source : {"person", "cam_a"}) {
    const auto reg = registration(source, "adults");
    ASSERT_TRUE(reg.has_value()) << source;
    EXPECT_FALSE(reg->id.has_value()) << "the registration holds the statement as given";
    EXPECT_TRUE(reg->view.has_value());
  }
  const auto stored = kvs::catalogue::get<kvs::def::Table>(*txn_->lock(), "test", "test", "adults").value();
  // CREATE made person, cam_a and adults on demand earlier without drawing an id, so this DEFINE
  // gets the first one.
  EXPECT_EQ(stored.id, 0u);
}

TEST_F(DefineTableTest, RedefiningAViewDropsTheRegistrationsOfItsOldSources) {
  ASSERT_EQ(answer("CREATE person:1 SET age = 30; CREATE cam_a:1 SET age = 40"), "[{ age: 40, id: cam_a:1 }]");
  ASSERT_EQ(answer("DEFINE TABLE seen AS SELECT age FROM person"), "NONE");
  ASSERT_TRUE(registration("person", "seen").has_value());
  ASSERT_EQ(answer("DEFINE TABLE seen AS SELECT age FROM cam_a"), "NONE");
  // define_table reads the old definition before storing the new one, because the old one names
  // the sources to unregister from.
  EXPECT_FALSE(registration("person", "seen").has_value());
  EXPECT_TRUE(registration("cam_a", "seen").has_value());
  // A record of the old source no longer reaches the view.
  ASSERT_EQ(answer("UPDATE person:1 SET age = 31; SELECT * FROM seen"), "[{ age: 40, id: seen:1 }]");
  // Defined as a plain table: no source feeds it any more.
  ASSERT_EQ(answer("DEFINE TABLE seen"), "NONE");
  EXPECT_FALSE(registration("cam_a", "seen").has_value());
  // The record stays at 40: defining a plain table does not empty its key space, and the 41 no
  // longer reaches it.
  ASSERT_EQ(answer("UPDATE cam_a:1 SET age = 41; SELECT * FROM seen"), "[{ age: 40, id: seen:1 }]");
}

TEST_F(DefineTableTest, AViewReadingFromItselfIsRefusedBeforeAnythingIsWritten) {
  EXPECT_EQ(answer("DEFINE TABLE loop AS SELECT * FROM person, loop"),
            "Unable to write to the `loop` table while setup as a view");
  EXPECT_EQ(raw(table_key("loop")), std::nullopt);
  // person stands before loop in the source list, yet is not registered either: the check runs
  // before the transaction is claimed.
  EXPECT_FALSE(registration("person", "loop").has_value());
}

TEST_F(DefineTableTest, AFailingRebuildIsTheAnswerAndKeepsTheDefinition) {
  ASSERT_EQ(answer("CREATE person:1 SET age = 'old'"), "[{ age: 'old', id: person:1 }]");
  EXPECT_EQ(answer("DEFINE TABLE ages AS SELECT { IF age = 'old' { THROW 'bad age' }; RETURN age; } AS a FROM person"),
            "An error occurred: bad age");
  // The definition and the registration are written before the rebuild starts, and a THROW there
  // undoes neither.
  EXPECT_NE(raw(table_key("ages")), std::nullopt);
  EXPECT_TRUE(registration("person", "ages").has_value());
}

TEST_F(DefineTableTest, AReadOnlyTransactionRefusesTheDefinition) {
  ASSERT_EQ(answer("DEFINE TABLE person"), "NONE");
  ASSERT_TRUE(txn_->lock()->commit().has_value());
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  // The parents and the table are already committed and, made on demand, the parents have no ids
  // to count under, so the first write refused is that of the definition itself.
  EXPECT_EQ(answer("DEFINE TABLE person COMMENT 'x'"), "Couldn't write to a read only transaction");
}

}  // namespace engine_eval_statements_define_table_test
}  // namespace tolvane::test
