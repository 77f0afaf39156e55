// Which PARALLEL statements run side by side: those whose documents write only their own
// records, on every road by which a document may write another (the statement's clauses, the
// table's events, views, fields and permissions, graph edges), and what each road lets through.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/parallel_fit.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/frame/entries.h"
#include "testing/query_store.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_parallel_fit_test {

// One statement and the answer expected for it. The items are written by hand instead of being
// worked out from the statement, so each case has to keep the two in step: runs_side_by_side takes
// the clauses from one and the tables from the other.
struct Case {
  // Becomes part of the test's name through the generator at the end of the suite, so it must be
  // unique and made of letters and digits.
  const char* name;
  const char* definitions;  // run before, committed
  const char* statement;    // parsed; its items are its table's records, or `items`
  std::vector<Iterable> items;
  bool side_by_side;
};

Iterable table(const char* tb) { return Iterable::Table{tb}; }
sql::Thing id(const char* tb, std::int64_t n) { return sql::Thing{tb, sql::Id{n}}; }

class ParallelFitTest : public ::testing::TestWithParam<Case> {};

// Runs the definitions through a store of their own, then asks runs_side_by_side about the parsed
// statement in a new transaction. The statement itself is not executed here, only judged.
TEST_P(ParallelFitTest, RunsSideBySideOnlyWhenEachDocumentWritesItsOwnRecord) {
  const Case& c = GetParam();
  // Declared first, so it is destroyed last, after the database and the transaction that use it.
  test::TempDir dir;
  auto db = kvs::rocksdb::Db::open(dir.sub("db")).value();
  {
    test::QueryStore store(db);
    // Records of t and u are created in every case, even one with no definitions. Each answer is
    // checked, because a definition that failed unnoticed would leave nothing to find, and a case
    // expecting true would pass for the wrong reason.
    for (const auto& answer : store.run(std::string("CREATE t:1, t:2, u:1 RETURN NONE; ") + c.definitions)) {
      ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    }
  }
  auto query = syn::parse_query(c.statement);
  ASSERT_TRUE(query.has_value()) << query.error().to_string();
  // A reference into query, which therefore has to outlive the check; only the first statement is
  // judged.
  const sql::Statement& parsed = query->value.statements.at(0);
  auto txn = kvs::Transaction::enclose(kvs::Transaction::begin(db, false).value());
  // The namespace and database must be those the store ran the definitions in, or the catalogue
  // lookups would find none of them.
  const Options opt = Options()
                          .with_ns(std::make_shared<const std::string>("test"))
                          .with_db(std::make_shared<const std::string>("test"));
  const Context ctx;
  const Frame frame(ctx, opt, *txn);
  const Result<bool> fits = std::visit(
      [&](const auto& s) -> Result<bool> {
        // Picks the statement types that IterationStatement can view. A case with another kind of
        // statement gets an error and stops at the ASSERT below, so it cannot pass as a plain
        // false.
        if constexpr (requires { IterationStatement(s); }) {
          return runs_side_by_side(frame, IterationStatement(s), c.items);
        } else {
          return fail(err::Unreachable{"not a data statement"});
        }
      },
      static_cast<const sql::StatementVariant&>(parsed));
  ASSERT_TRUE(fits.has_value()) << fits.error().to_string();
  EXPECT_EQ(*fits, c.side_by_side);
  (void)txn->lock()->cancel();
}

// Gives t:1 and t:2 graph keys through likes:1 and leaves u without any, which is what tells
// DELETE t from DELETE u in the cases below.
const char* kRelated = "RELATE t:1->likes:1->t:2 RETURN NONE;";

// Many cases differ from another in one thing, so that both answers are covered: SET n = (CREATE
// log) is refused while a SELECT in the same place is let through; an event on t stops a CREATE in
// t, while one on u does not stop an UPDATE of t. The SELECT cases show that events and update
// permissions do not count for a read but select permissions do. In the last case likes is neither
// defined nor given a record, and the answer is still true.
INSTANTIATE_TEST_SUITE_P(
    Roads, ParallelFitTest,
    ::testing::Values(
        Case{"PlainUpdate", "DEFINE INDEX tk ON t FIELDS k; DEFINE INDEX tu ON t FIELDS u UNIQUE;",
             "UPDATE t SET n += 1 PARALLEL", {table("t")}, true},
        Case{"SetWrites", "", "UPDATE t SET n = (CREATE log) PARALLEL", {table("t")}, false},
        Case{"WhereWrites", "", "UPDATE t SET n = 1 WHERE (DELETE log) PARALLEL", {table("t")}, false},
        Case{"ReturnWrites", "", "UPDATE t SET n = 1 RETURN (UPDATE u:1 SET n += 1) PARALLEL", {table("t")}, false},
        Case{"SetReads", "", "UPDATE t SET n = (SELECT VALUE n FROM u:1) PARALLEL", {table("t")}, true},
        Case{"OnDuplicateWrites", "", "INSERT INTO t { id: 1 } ON DUPLICATE KEY UPDATE n = (CREATE log) PARALLEL",
             {Iterable::Mergeable{id("t", 1), sql::Value()}}, false},
        Case{"Event", "DEFINE EVENT e ON t WHEN true THEN (UPDATE u:1 SET n += 1);", "CREATE t:3 PARALLEL",
             {Iterable::Defer{id("t", 3)}}, false},
        Case{"EventOfAnotherTable", "DEFINE EVENT e ON u WHEN true THEN (UPDATE u:1 SET n += 1);",
             "UPDATE t SET n += 1 PARALLEL", {table("t")}, true},
        Case{"View", "DEFINE TABLE tv AS SELECT count() AS c FROM t GROUP ALL;", "DELETE t PARALLEL", {table("t")},
             false},
        Case{"FieldValueWrites", "DEFINE FIELD f ON t VALUE (CREATE log RETURN NONE) ?? 1;",
             "UPDATE t SET n += 1 PARALLEL", {table("t")}, false},
        Case{"FieldDefaultWrites", "DEFINE FIELD f ON t DEFAULT (UPDATE u:1 SET n += 1);",
             "UPDATE t SET n += 1 PARALLEL", {table("t")}, false},
        Case{"FieldAssertWrites", "DEFINE FIELD f ON t ASSERT (UPDATE u:1 SET n += 1) != 0;",
             "UPDATE t SET n += 1 PARALLEL", {table("t")}, false},
        Case{"FieldValuePure", "DEFINE FIELD f ON t VALUE string::lowercase('A');", "UPDATE t SET n += 1 PARALLEL",
             {table("t")}, true},
        Case{"PermissionWrites", "DEFINE TABLE t PERMISSIONS FOR update WHERE (UPDATE u:1 SET n += 1);",
             "UPDATE t SET n += 1 PARALLEL", {table("t")}, false},
        Case{"PermissionReads", "DEFINE TABLE t PERMISSIONS FOR update WHERE n > 0;", "UPDATE t SET n += 1 PARALLEL",
             {table("t")}, true},
        Case{"Edges", "", "UPDATE t:1->likes SET n += 1 PARALLEL",
             {Iterable::Edges{sql::Edges{sql::Dir::Out, id("t", 1), {}}}}, false},
        Case{"DeleteOfRecordsWithEdges", kRelated, "DELETE t PARALLEL", {table("t")}, false},
        Case{"UpdateOfRecordsWithEdges", kRelated, "UPDATE t SET n += 1 PARALLEL", {table("t")}, true},
        Case{"DeleteOfRecordsWithoutEdges", kRelated, "DELETE u PARALLEL", {table("u")}, true},
        Case{"SelectOverEvents", "DEFINE EVENT e ON t WHEN true THEN (UPDATE u:1 SET n += 1);",
             "SELECT * FROM t PARALLEL", {table("t")}, true},
        Case{"SelectWrites", "", "SELECT (UPDATE u:1 SET n += 1) AS x FROM t PARALLEL", {table("t")}, false},
        Case{"SelectPermissionWrites", "DEFINE TABLE t PERMISSIONS FOR select WHERE (UPDATE u:1 SET n += 1) != NONE;",
             "SELECT * FROM t PARALLEL", {table("t")}, false},
        Case{"SelectFieldPermissionWrites", "DEFINE FIELD f ON t PERMISSIONS FOR select WHERE (CREATE log) != NONE;",
             "SELECT * FROM t PARALLEL", {table("t")}, false},
        Case{"SelectPermissionReads", "DEFINE TABLE t PERMISSIONS FOR select WHERE n > 0;", "SELECT * FROM t PARALLEL",
             {table("t")}, true},
        Case{"SelectOverUpdatePermissionWrites", "DEFINE TABLE t PERMISSIONS FOR update WHERE (UPDATE u:1 SET n += 1);",
             "SELECT * FROM t PARALLEL", {table("t")}, true},
        Case{"SelectOfARecordWithPermissionWrites",
             "DEFINE TABLE t PERMISSIONS FOR select WHERE (UPDATE u:1 SET n += 1) != NONE;", "SELECT * FROM t:1 PARALLEL",
             {Iterable::Thing{id("t", 1)}}, false},
        Case{"SelectOverEdgesWithPermissionWrites",
             "DEFINE TABLE likes PERMISSIONS FOR select WHERE (UPDATE u:1 SET n += 1) != NONE;",
             "SELECT * FROM t:1->likes PARALLEL",
             {Iterable::Edges{sql::Edges{sql::Dir::Out, id("t", 1), sql::Tables{{sql::Table{"likes"}}}}}}, false},
        Case{"SelectOverEdgesOfReadingTables", "", "SELECT * FROM t:1->likes PARALLEL",
             {Iterable::Edges{sql::Edges{sql::Dir::Out, id("t", 1), sql::Tables{{sql::Table{"likes"}}}}}}, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace engine_dbs_parallel_fit_test
}  // namespace tolvane::dbs
