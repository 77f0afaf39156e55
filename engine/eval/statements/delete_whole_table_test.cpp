// DELETE of a whole table: the range removal where nothing runs per record, and the ordinary road,
// with the same answers and the same stored state, wherever something does.
#include <gtest/gtest.h>

#include <string>

#include "engine/eval/statements/delete_whole_table.h"
#include "engine/sql/ast/statements/delete.h"
#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_delete_whole_table_test {

class DeleteWholeTableTest : public PipelineTest {
 protected:
  // Whether `text` (one DELETE) takes the range removal.
  bool removes_range(std::string_view text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    const auto& s = std::get<sql::DeleteStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    auto r = eval::delete_whole_table(s, dbs::Frame(ctx_, opt_, *txn_));
    EXPECT_TRUE(r.has_value()) << text;
    return r && r->has_value();
  }
  // A new transaction over the same store: nothing of the last case's stays (none was committed).
  void fresh() {
    TearDown();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
};

constexpr const char* kTwoPeople = "CREATE person:a SET n = 1; CREATE person:b SET n = 2; CREATE pet:c SET n = 3";

TEST_F(DeleteWholeTableTest, EachCaseAnswersAndStoresAsTheRecordByRecordDelete) {
  struct Case {
    const char* name;
    const char* setup;     // after the three records
    const char* statement;
    bool by_range;
    const char* answer;
    const char* check;     // a query after the delete
    const char* checked;   // its answer
  };
  const Case cases[] = {
      {"plain", "", "DELETE person", true, "[]", "SELECT * FROM person, pet", "[{ id: pet:c, n: 3 }]"},
      {"return none", "", "DELETE person RETURN NONE", true, "[]", "SELECT * FROM person", "[]"},
      {"return before", "", "DELETE person RETURN BEFORE", false, "[{ id: person:a, n: 1 }, { id: person:b, n: 2 }]",
       "SELECT * FROM person", "[]"},
      {"where", "", "DELETE person WHERE n = 1", false, "[]", "SELECT * FROM person", "[{ id: person:b, n: 2 }]"},
      {"only one record", "", "DELETE person:a", false, "[]", "SELECT * FROM person", "[{ id: person:b, n: 2 }]"},
      // A unique index that kept its entries would refuse the same value again.
      {"index", "DEFINE INDEX by_n ON person FIELDS n UNIQUE", "DELETE person", false, "[]",
       "CREATE person:d SET n = 1", "[{ id: person:d, n: 1 }]"},
      {"event", "DEFINE EVENT gone ON person WHEN $event = 'DELETE' THEN (CREATE log SET was = $before.n)",
       "DELETE person", false, "[]", "SELECT was FROM log ORDER BY was", "[{ was: 1 }, { was: 2 }]"},
      {"view", "DEFINE TABLE people AS SELECT n FROM person", "DELETE person", false, "[]", "SELECT * FROM people",
       "[]"},
      {"edges", "RELATE person:a->knows:k->pet:c", "DELETE person", false, "[]", "SELECT * FROM knows", "[]"},
      {"table feed", "DEFINE TABLE person CHANGEFEED 1h", "DELETE person", false, "[]", "SELECT * FROM person", "[]"},
      {"database feed", "DEFINE DATABASE test CHANGEFEED 1h", "DELETE person", false, "[]", "SELECT * FROM person",
       "[]"},
      {"two targets", "", "DELETE person, pet", false, "[]", "SELECT * FROM person, pet", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(last(kTwoPeople), "[{ id: pet:c, n: 3 }]");
    if (*c.setup != '\0') ASSERT_FALSE(run(c.setup).empty());
    EXPECT_EQ(removes_range(c.statement), c.by_range);
    EXPECT_EQ(last(c.statement), c.answer);
    EXPECT_EQ(last(c.check), c.checked);
  }
}

TEST_F(DeleteWholeTableTest, AnUndefinedTableTakesTheOrdinaryRoad) {
  EXPECT_FALSE(removes_range("DELETE nothing_here"));
  EXPECT_EQ(last("DELETE nothing_here"), "[]");
}

TEST_F(DeleteWholeTableTest, ARecordUserIsJudgedRecordByRecord) {
  ASSERT_EQ(last(kTwoPeople), "[{ id: pet:c, n: 3 }]");
  as_record_user();
  EXPECT_FALSE(removes_range("DELETE person"));
}

TEST_F(DeleteWholeTableTest, ALaterCreateOfTheSameIdsSucceeds) {
  ASSERT_EQ(last(kTwoPeople), "[{ id: pet:c, n: 3 }]");
  ASSERT_EQ(last("DELETE person"), "[]");
  EXPECT_EQ(last("CREATE person:a SET n = 5"), "[{ id: person:a, n: 5 }]");
  EXPECT_EQ(last("SELECT * FROM person"), "[{ id: person:a, n: 5 }]");
}

}  // namespace engine_eval_statements_delete_whole_table_test
}  // namespace tolvane::test
