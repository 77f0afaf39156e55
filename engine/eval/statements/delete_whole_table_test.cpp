// DELETE of a whole table: the range removal where nothing runs per record, and the ordinary road,
// with the same answers and the same stored state, wherever something does.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "engine/cnf/value_budget.h"
#include "engine/err/within_memory.h"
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

// Under grouped views: the groups go whole, without a step per record, only where every view fed
// by the table is proven emptied by the delete; any other case takes the ordinary road. Both
// leave the views as the record-by-record delete does.
TEST_F(DeleteWholeTableTest, UnderViewsTheGroupsGoWholeOnlyWhereEveryViewIsProvenEmptied) {
  struct Case {
    const char* name;
    const char* setup;     // after the three records
    const char* imported;  // then run as an import writes, which feeds no view
    bool by_range;
    const char* check;     // a query after `DELETE person`
    const char* checked;   // its answer
  };
  constexpr const char* kExtremes = "DEFINE TABLE by_n AS SELECT n, math::min(n) AS lo, math::max(n) AS hi FROM person GROUP BY n";
  const std::string extremes_and = std::string(kExtremes) + "; ";
  const std::string with_event = extremes_and + "DEFINE EVENT seen ON by_n THEN (CREATE log SET at = 1)";
  const std::string with_index = extremes_and + "DEFINE INDEX by_lo ON by_n FIELDS lo";
  const std::string with_view = extremes_and + "DEFINE TABLE of_lo AS SELECT lo, count() AS k FROM by_n GROUP BY lo";
  const std::string with_edge = extremes_and + "RELATE by_n:[1]->likes:l->pet:c";
  const std::string with_plain = extremes_and + "DEFINE TABLE people AS SELECT n FROM person";
  const std::string with_count = extremes_and + "DEFINE TABLE by_all AS SELECT count() AS k FROM person GROUP ALL";
  const std::string with_second = extremes_and + "CREATE person:x SET n = 1";
  const Case cases[] = {
      {"min and max", kExtremes, "", true, "SELECT * FROM by_n", "[]"},
      {"every aggregate, two group fields and a where",
       "UPDATE person SET g = 1, d = d'2024-01-01T00:00:00Z'; DEFINE TABLE agg AS SELECT g, n, count() AS k, math::sum(n) AS "
       "s, math::mean(n) AS m, math::min(n) AS lo, math::max(n) AS hi, time::min(d) AS first, time::max(d) AS last FROM "
       "person WHERE n > 0 AND g = 1 GROUP BY g, n",
       "", true, "SELECT * FROM agg", "[]"},
      {"group all beside", with_count.c_str(), "", true, "SELECT * FROM by_all, by_n", "[]"},
      {"a where that calls a function",
       "DEFINE TABLE by_n AS SELECT n, math::min(n) AS lo FROM person WHERE math::abs(n) > 0 GROUP BY n", "", false,
       "SELECT * FROM by_n", "[]"},
      {"a group by a longer path", "DEFINE TABLE by_n AS SELECT n.x AS x, count() AS k FROM person GROUP BY n.x", "", false,
       "SELECT * FROM by_n", "[]"},
      {"an aggregate of a call", "DEFINE TABLE by_n AS SELECT n, math::min(math::abs(n)) AS lo FROM person GROUP BY n", "",
       false, "SELECT * FROM by_n", "[]"},
      {"fed by two tables", "DEFINE TABLE by_n AS SELECT n, math::min(n) AS lo FROM person, pet GROUP BY n", "", false,
       "SELECT n, lo FROM by_n", "[{ lo: 3, n: 3 }]"},
      {"a plain view beside", with_plain.c_str(), "", false, "SELECT * FROM people, by_n", "[]"},
      {"an event on the view table", with_event.c_str(), "", false, "SELECT count() AS n FROM log GROUP ALL",
       "[{ n: 2 }]"},
      {"an index on the view table", with_index.c_str(), "", false, "SELECT * FROM by_n WHERE lo = 1", "[]"},
      {"a view of the view table", with_view.c_str(), "", false, "SELECT * FROM of_lo", "[]"},
      {"an edge of a group record", with_edge.c_str(), "", false, "SELECT * FROM likes", "[]"},
      // The group record of n = 1 counts one record and two leave it: it goes.
      {"a record the view was not given", kExtremes, "CREATE person:x SET n = 1", true, "SELECT * FROM by_n", "[]"},
      // The group record of n = 1 counts two records and one leaves it: it stays, holding one.
      {"a group holding a record the table lost", with_second.c_str(),
       "DELETE person:x", false, "SELECT n, lo FROM by_n", "[{ lo: 1, n: 1 }]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(last(kTwoPeople), "[{ id: pet:c, n: 3 }]");
    for (const std::string& answer : run(c.setup)) ASSERT_EQ(answer.find("error"), std::string::npos) << answer;
    if (*c.imported != '\0') {
      opt_.set_import(true);
      ASSERT_FALSE(run(c.imported).empty());
      opt_.set_import(false);
    }
    EXPECT_EQ(removes_range("DELETE person"), c.by_range);
    EXPECT_EQ(last("DELETE person"), "[]");
    EXPECT_EQ(last(c.check), c.checked);
  }
}

// An import feeds no view: its delete leaves the views as they stand, by the ordinary road.
TEST_F(DeleteWholeTableTest, AnImportsDeleteUnderAViewTakesTheOrdinaryRoad) {
  ASSERT_EQ(last(kTwoPeople), "[{ id: pet:c, n: 3 }]");
  ASSERT_FALSE(run("DEFINE TABLE by_n AS SELECT n, math::min(n) AS lo FROM person GROUP BY n").empty());
  opt_.set_import(true);
  EXPECT_FALSE(removes_range("DELETE person"));
  EXPECT_EQ(last("DELETE person"), "[]");
  opt_.set_import(false);
  EXPECT_EQ(last("SELECT n, lo FROM by_n"), "[{ lo: 1, n: 1 }, { lo: 2, n: 2 }]");
}

// A group made again after its groups went whole finds no entry of the records that left it.
TEST_F(DeleteWholeTableTest, AGroupMadeAgainAfterTheGroupsWentWholeKeepsOnlyItsNewRecords) {
  ASSERT_EQ(last(kTwoPeople), "[{ id: pet:c, n: 3 }]");
  ASSERT_FALSE(run("DEFINE TABLE by_g AS SELECT g, math::min(n) AS lo, math::max(n) AS hi FROM person GROUP BY g").empty());
  ASSERT_FALSE(run("UPDATE person SET g = 0, n += 5").empty());  // 6 and 7
  EXPECT_TRUE(removes_range("DELETE person"));
  // The least leaves and the next is read from the group's entries, after 5.
  ASSERT_FALSE(run("CREATE person:d SET g = 0, n = 5; CREATE person:e SET g = 0, n = 9; DELETE person:d").empty());
  EXPECT_EQ(last("SELECT g, lo, hi FROM by_g"), "[{ g: 0, hi: 9, lo: 9 }]");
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

// At 1 MiB a whole-table DELETE under a min/max or a count view of 1,500 groups of one record each
// cannot hold what it learns of its groups: it leaves them to the record-by-record road and
// answers, as `DELETE t WHERE true` does, emptying the view. A few groups still go whole.
TEST_F(DeleteWholeTableTest, GroupsTooManyToHoldAtTheBudgetTakeTheRecordByRecordRoad) {
  // Its statements run under a budget of their own.
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Case {
    const char* view;  // the projection of v over t, grouped by g
    const char* names;  // its fields
    int groups;
    bool by_range;
  };
  const Case cases[] = {
      {"math::min(n) AS lo, math::max(n) AS hi", "lo, hi", 1500, false},
      {"count() AS k", "k", 1500, false},
      {"math::min(n) AS lo, math::max(n) AS hi", "lo, hi", 20, true},
      {"count() AS k", "k", 20, true},
  };
  for (const Case& c : cases) {
    for (const char* statement : {"DELETE t", "DELETE t WHERE true"}) {
      SCOPED_TRACE(fmt::format("{} in {} groups, {}", c.view, c.groups, statement));
      fresh();
      ASSERT_EQ(last(fmt::format("DEFINE TABLE v AS SELECT g, {} FROM t GROUP BY g", c.view)), "NONE");
      ASSERT_EQ(last(fmt::format("CREATE |t:1..{}| SET n = 0 RETURN NONE; UPDATE t SET g = meta::id(id), "
                                 "n = meta::id(id) RETURN NONE",
                                 c.groups)),
                "[]");
      ASSERT_EQ(last("SELECT count() AS n FROM v GROUP ALL"), fmt::format("[{{ n: {} }}]", c.groups));
      if (statement == std::string_view("DELETE t")) {
        const Result<bool> taken = err::within_budget(kMiB, [&]() -> Result<bool> { return removes_range(statement); });
        ASSERT_TRUE(taken.has_value()) << taken.error().to_string();
        EXPECT_EQ(*taken, c.by_range);
      }
      const Result<std::string> done = err::within_budget(kMiB, [&]() -> Result<std::string> { return last(statement); });
      ASSERT_TRUE(done.has_value()) << done.error().to_string();
      EXPECT_EQ(*done, "[]");
      EXPECT_EQ(last("SELECT count() AS n FROM t GROUP ALL"), "[]");
      EXPECT_EQ(last("SELECT * FROM v LIMIT 1"), "[]");
      // Nothing of the groups is left: a group made again holds its new record alone.
      EXPECT_EQ(last(fmt::format("CREATE t:1 SET g = 1, n = 7; SELECT g, {} FROM v", c.names)),
                std::string_view(c.names) == "k" ? "[{ g: 1, k: 1 }]" : "[{ g: 1, hi: 7, lo: 7 }]");
    }
  }
}

}  // namespace engine_eval_statements_delete_whole_table_test
}  // namespace tolvane::test
