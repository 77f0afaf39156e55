// The table-view step: a table of (view, changes of the source) and the view records they leave,
// as stored (the hidden counters under `__` included).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/force.h"
#include "engine/err/within_memory.h"
#include "engine/key/decode.h"
#include "engine/key/table.h"
#include "engine/key/thing.h"
#include "engine/util/md5.h"
#include "testing/query_store.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_doc_table_test {

class TableViewTest : public StatementTest {
 protected:
  // Every record of `tb` as stored, in key order, as query text.
  std::string records(std::string_view tb) {
    const auto b = key::key_thing_prefix("test", "test", tb).value();
    const auto e = key::key_thing_suffix("test", "test", tb).value();
    const auto pairs = txn_->lock()->get_range(b, e).value();
    std::string out;
    for (const auto& [k, v] : pairs) {
      if (!out.empty()) out += "; ";
      const auto key = key::thing_key_read(k).value();
      out += sql::display(dbs::decode_record(v, sql::Thing{std::string(key.tb), key.id}).value());
    }
    return out;
  }
};

// The hidden field `__` of a group record holding `count` source records, with the counters of
// the named fields (each its text, such as "{ c: 1 }"), in the order the record keeps its keys.
std::string hidden(int count, const std::map<std::string, std::string>& counters = {}) {
  std::map<std::string, std::string> keys{{"c", std::to_string(count)}};
  for (const auto& [name, text] : counters) keys[util::md5_hex(name)] = text;
  std::string out = "__: { ";
  for (const auto& [k, v] : keys) out += (out.size() > 6 ? ", " : "") + k + ": " + v;
  return out + " }";
}

struct ViewCase {
  const char* what;
  const char* view;     // the DEFINE TABLE of `v`
  const char* changes;  // run after the view is defined
  std::string expected;
};

TEST_F(TableViewTest, ViewsFollowTheChangesOfTheirSources) {
  const std::vector<ViewCase> cases = {
      {"a plain view projects each record under its id, never its projected id",
       "DEFINE TABLE v AS SELECT name, id, age + 1 AS next FROM person",
       "CREATE person:1 SET name = 'ann', age = 3; CREATE person:2 SET name = 'bob', age = 4",
       "{ id: v:1, name: 'ann', next: 4 }; { id: v:2, name: 'bob', next: 5 }"},
      {"a record that stops matching the WHERE leaves, and comes back when it matches again",
       "DEFINE TABLE v AS SELECT name FROM person WHERE age > 2",
       "CREATE person:1 SET name = 'ann', age = 3; CREATE person:2 SET name = 'bob', age = 4; "
       "UPDATE person:1 SET age = 1; UPDATE person:2 SET age = 1; UPDATE person:2 SET age = 5, name = 'cid'",
       "{ id: v:2, name: 'cid' }"},
      {"a deleted record leaves a plain view", "DEFINE TABLE v AS SELECT name FROM person",
       "CREATE person:1 SET name = 'ann'; CREATE person:2 SET name = 'bob'; DELETE person:1", "{ id: v:2, name: 'bob' }"},
      {"the first record of a group makes the group record",
       "DEFINE TABLE v AS SELECT room, count() AS n, math::sum(age) AS total, math::min(age) AS low, "
       "math::max(age) AS high, math::mean(age) AS avg FROM person GROUP BY room",
       "CREATE person:1 SET room = 'north', age = 3",
       "{ " + hidden(1, {{"avg", "{ c: 1, s: 3 }"}, {"high", "{ c: 1 }"}, {"low", "{ c: 1 }"}}) + ", avg: 3f, high: 3, id: v:['north'], low: 3, n: 1, room: 'north', total: 3 }"},
      {"records join, leave and move between groups; the last one out deletes its group",
       "DEFINE TABLE v AS SELECT room, count() AS n, math::sum(age) AS total, math::min(age) AS low, "
       "math::max(age) AS high, math::mean(age) AS avg FROM person GROUP BY room",
       "CREATE person:1 SET room = 'north', age = 3; CREATE person:2 SET room = 'north', age = 8; "
       "CREATE person:3 SET room = 'south', age = 5; UPDATE person:1 SET room = 'south'; DELETE person:2",
       "{ " + hidden(2, {{"avg", "{ c: 2, s: 8 }"}, {"high", "{ c: 2 }"}, {"low", "{ c: 2 }"}}) + ", avg: 4f, high: 5, id: v:['south'], low: 3, n: 2, room: 'south', total: 8 }"},
      {"a minimum held by two records survives one of them; the other extreme is taken again",
       "DEFINE TABLE v AS SELECT room, math::min(age) AS low, math::max(age) AS high FROM person GROUP BY room",
       "CREATE person:1 SET room = 'n', age = 2; CREATE person:2 SET room = 'n', age = 2; "
       "CREATE person:3 SET room = 'n', age = 9; CREATE person:4 SET room = 'n', age = 7; "
       "DELETE person:1; DELETE person:3",
       "{ " + hidden(2, {{"high", "{ c: 2 }"}, {"low", "{ c: 2 }"}}) + ", high: 7, id: v:['n'], low: 2, room: 'n' }"},
      {"a sum back at 0 keeps a group that still holds records",
       "DEFINE TABLE v AS SELECT room, math::sum(age) AS total FROM person GROUP BY room",
       "CREATE person:1 SET room = 'n', age = 2; CREATE person:2 SET room = 'n', age = -2; "
       "CREATE person:3 SET room = 'n', age = 0",
       "{ __: { c: 3 }, id: v:['n'], room: 'n', total: 0 }"},
      {"a record without the value leaves the minimum, maximum and mean as they were",
       "DEFINE TABLE v AS SELECT room, math::min(age) AS low, math::mean(age) AS avg FROM person GROUP BY room",
       "CREATE person:1 SET room = 'n', age = 4; CREATE person:2 SET room = 'n'; CREATE person:3 SET room = 'n', age = 6",
       "{ " + hidden(3, {{"avg", "{ c: 2, s: 10 }"}, {"low", "{ c: 2 }"}}) + ", avg: 5f, id: v:['n'], low: 4, room: 'n' }"},
      {"a grouped view without aggregates still deletes an emptied group",
       "DEFINE TABLE v AS SELECT room FROM person WHERE age > 1 GROUP BY room",
       "CREATE person:1 SET room = 'n', age = 2; CREATE person:2 SET room = 's', age = 2; UPDATE person:1 SET age = 0",
       "{ __: { c: 1 }, id: v:['s'], room: 's' }"},
      {"other calls are taken from the one record; the group key orders by its values",
       "DEFINE TABLE v AS SELECT room, floor, math::median([age]) AS mid FROM person GROUP BY room, floor",
       "CREATE person:1 SET room = 'n', floor = 2, age = 4; CREATE person:2 SET room = 'n', floor = 1, age = 6",
       "{ __: { c: 1 }, floor: 1, id: v:['n', 1], mid: 6f, room: 'n' }; "
       "{ __: { c: 1 }, floor: 2, id: v:['n', 2], mid: 4f, room: 'n' }"},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(answer(c.view), "NONE");
    ASSERT_TRUE(run(c.changes).has_value()) << answer(c.changes);
    EXPECT_EQ(records("v"), c.expected);
    // Each case starts from an empty store: nothing was committed.
    ASSERT_TRUE(txn_->lock()->cancel().has_value());
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
}

// The keys a view keeps of its groups' extremes: everything under its reserved indexes.
class ViewExtremeKeysTest : public TableViewTest {
 protected:
  std::pair<kvs::Key, kvs::Key> extremes_range() {
    kvs::Key begin = key::TableRoot{.ns = "test", .db = "test", .tb = "v"}.encode().value();
    begin.push_back('+');
    begin.push_back(0xFF);
    kvs::Key end = begin;
    end.push_back(0xFF);
    return {begin, end};
  }
  std::size_t extreme_keys() {
    const auto [b, e] = extremes_range();
    return txn_->lock()->get_range(b, e).value().size();
  }
};

TEST_F(ViewExtremeKeysTest, AGroupLeavesNoEntriesBehindAndOneWithoutThemReadsItsRecords) {
  ASSERT_EQ(answer("DEFINE TABLE v AS SELECT room, math::min(age) AS low, math::max(age) AS high FROM person GROUP BY room"),
            "NONE");
  ASSERT_TRUE(run("CREATE person:1 SET room = 'n', age = 2; CREATE person:2 SET room = 'n', age = 5; "
                  "CREATE person:3 SET room = 'n', age = 9; CREATE person:4 SET room = 's', age = 1")
                  .has_value());
  // Per field: the group's mark and one entry a record; a group's last record takes its own away.
  EXPECT_EQ(extreme_keys(), 2u * (1 + 3) + 2u * (1 + 1));
  ASSERT_TRUE(run("DELETE person:4").has_value());
  EXPECT_EQ(extreme_keys(), 2u * (1 + 3));
  // A group as an earlier build left it, without entries: its extremes come from its records.
  const auto [b, e] = extremes_range();
  ASSERT_TRUE(txn_->lock()->delete_range(b, e, 1000).has_value());
  ASSERT_TRUE(run("DELETE person:1; DELETE person:3").has_value());
  EXPECT_EQ(records("v"), "{ " + hidden(1, {{"high", "{ c: 1 }"}, {"low", "{ c: 1 }"}}) +
                              ", high: 5, id: v:['n'], low: 5, room: 'n' }");
  ASSERT_TRUE(run("DELETE person:2; CREATE person:5 SET room = 'n', age = 4; CREATE person:6 SET room = 'n', age = 8; "
                  "DELETE person:5")
                  .has_value());
  EXPECT_EQ(records("v"), "{ " + hidden(1, {{"high", "{ c: 1 }"}, {"low", "{ c: 1 }"}}) +
                              ", high: 8, id: v:['n'], low: 8, room: 'n' }");
  ASSERT_EQ(answer("REMOVE TABLE v"), "NONE");
  EXPECT_EQ(extreme_keys(), 0u);
}

struct ViewTieCase {
  const char* what;
  const char* before;   // run before the changes: the groups' first records
  const char* changes;
  const char* expected;  // SELECT g, lo, hi FROM v ORDER BY g, which the query run afresh answers too
};

// Equal numbers of different kinds: the view's query folds a group in its records' key order, so
// math::min keeps the first of equal ones and math::max the last. The view keeps the same one on
// each road: written directly, through UPDATE statements (the view table has an event), and for a
// group made before the entries were kept (they are wiped after `before`).
TEST_F(ViewExtremeKeysTest, AnExtremeTiedByAnotherKindIsTheOneTheQueryFolds) {
  const std::vector<ViewTieCase> cases = {
      {"a later record's number joins first, an earlier record's equal one after it", "",
       "UPDATE t:6 SET n = -4, g = 0; UPDATE t:2 SET n = -4dec, g = 0", "[{ g: 0, hi: -4, lo: -4dec }]"},
      {"an earlier record's number joins first", "", "UPDATE t:2 SET n = -4dec, g = 0; UPDATE t:6 SET n = -4, g = 0",
       "[{ g: 0, hi: -4, lo: -4dec }]"},
      {"three kinds joining out of key order", "CREATE t:9 SET n = -7, g = 0; CREATE t:1 SET n = 1, g = 0",
       "CREATE t:8 SET n = -4dec, g = 0; CREATE t:5 SET n = -4f, g = 0; CREATE t:3 SET n = 1f, g = 0; "
       "CREATE t:4 SET n = -7dec, g = 0; CREATE t:7 SET n = 1dec, g = 0",
       "[{ g: 0, hi: 1dec, lo: -7dec }]"},
      {"the holder leaves and the next is the first of the tied entries in key order",
       "CREATE t:1 SET n = -9, g = 0; CREATE t:9 SET n = 9, g = 0",
       "CREATE t:6 SET n = -4, g = 0; CREATE t:2 SET n = -4dec, g = 0; CREATE t:4 SET n = -4f, g = 0; "
       "CREATE t:8 SET n = 4f, g = 0; CREATE t:3 SET n = 4dec, g = 0; CREATE t:5 SET n = 4, g = 0; DELETE t:1; DELETE t:9",
       "[{ g: 0, hi: 4f, lo: -4dec }]"},
      {"ties in one statement of many records", "CREATE t:1 SET n = 5, g = 1",
       "INSERT INTO t [{ id: 6, n: -4, g: 0 }, { id: 2, n: -4dec, g: 0 }, { id: 5, n: 5dec, g: 1 }, { id: 0, n: 5f, g: 1 }]",
       "[{ g: 0, hi: -4, lo: -4dec }, { g: 1, hi: 5dec, lo: 5f }]"},
      {"ties joining a group whose extreme left in the same statement", "CREATE t:1 SET n = 0, g = 0; CREATE t:7 SET n = -1, g = 0; CREATE t:9 SET n = 5, g = 1; CREATE t:3 SET n = 6, g = 1",
       "FOR $r IN [t:7, t:9, t:3] { UPDATE $r SET n = IF $r = t:7 { 0 } ELSE IF $r = t:9 { 0f } ELSE { 0dec }, g = 0 }",
       "[{ g: 0, hi: 0f, lo: 0 }]"},
      {"a negative zero ties zero", "CREATE t:5 SET n = 0, g = 0", "CREATE t:2 SET n = -0f, g = 0; CREATE t:8 SET n = 0dec, g = 0",
       "[{ g: 0, hi: 0dec, lo: -0f }]"},
  };
  constexpr const char* kRead = "SELECT g, lo, hi FROM v ORDER BY g";
  constexpr const char* kFresh = "SELECT g, math::min(n) AS lo, math::max(n) AS hi FROM t GROUP BY g ORDER BY g";
  for (const char* road : {"direct", "update", "before the entries"}) {
    for (const ViewTieCase& c : cases) {
      SCOPED_TRACE(std::string(road) + ": " + c.what);
      ASSERT_EQ(answer("DEFINE TABLE v AS SELECT g, math::min(n) AS lo, math::max(n) AS hi FROM t GROUP BY g"), "NONE");
      if (road == std::string_view("update")) {
        ASSERT_EQ(answer("DEFINE EVENT touched ON v THEN (UPDATE touches:one SET n += 1)"), "NONE");
      }
      if (*c.before != 0) ASSERT_TRUE(run(c.before).has_value()) << answer(c.before);
      if (road == std::string_view("before the entries")) {
        const auto [b, e] = extremes_range();
        ASSERT_TRUE(txn_->lock()->delete_range(b, e, 1000).has_value());
      }
      ASSERT_TRUE(run(c.changes).has_value()) << answer(c.changes);
      EXPECT_EQ(answer(kFresh), c.expected);
      EXPECT_EQ(answer(kRead), c.expected);
      ASSERT_TRUE(txn_->lock()->cancel().has_value());
      txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
    }
  }
}

struct ManyGroupsCase {
  const char* what;
  const char* view;       // the projection of v over t, grouped by g
  const char* setup;      // run at the process's budget, before the view is defined
  const char* statement;  // one statement, run at 1 MiB
};

// One statement feeding many groups of a view answers at 1 MiB, as without the view: the direct
// road writes the groups it holds out once they pass their share, and a group touched again after
// that reads back what was written. Each view then holds its query run afresh.
TEST(TableViewGroupsAtOneMebibyte, OneStatementFeedingManyGroupsAnswersAndHoldsTheQuery) {
  // Its statements run under a budget of their own; a run with the process's budget at 1 MiB
  // would only repeat this one.
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr const char* kExtremes = "math::min(n) AS lo, math::max(n) AS hi";
  constexpr const char* kCount = "count() AS k";
  constexpr const char* kPairs = "UPDATE t SET g = math::floor(meta::id(id) / 2), n = meta::id(id) RETURN NONE";
  const std::vector<ManyGroupsCase> cases = {
      {"a min/max view, 1,001 groups made", kExtremes, "CREATE |t:1..2000| SET n = 0 RETURN NONE", kPairs},
      {"a count view, 5,001 groups made", kCount, "CREATE |t:1..10000| SET n = 0 RETURN NONE", kPairs},
      {"a min/max view, each of 1,001 groups touched six times, both extremes leaving each time", kExtremes,
       "CREATE |t:1..2000| SET n = 0 RETURN NONE; UPDATE t SET g = math::floor(meta::id(id) / 2), n = meta::id(id) RETURN NONE",
       "FOR $p IN [1, 2, 3] { UPDATE t SET n = $p * 5000 - n RETURN NONE; }"},
      {"a count view, each record moving twice to a group touched before", kCount,
       "CREATE |t:1..8000| SET n = 0 RETURN NONE; UPDATE t SET g = math::floor(meta::id(id) / 2) RETURN NONE",
       "FOR $p IN [1, 2] { UPDATE t SET g = math::floor(meta::id(id) / 2) + $p * 3 RETURN NONE; }"},
  };
  for (const ManyGroupsCase& c : cases) {
    SCOPED_TRACE(c.what);
    QueryStore store;
    for (const Result<sql::Value>& r : store.run(c.setup)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_TRUE(store.last(fmt::format("DEFINE TABLE v AS SELECT g, {} FROM t GROUP BY g", c.view)).has_value());
    const Result<sql::Value> done = err::within_budget(kMiB, [&] { return store.last(c.statement); });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    const std::string names = c.view == kCount ? "k" : "lo, hi";
    ASSERT_EQ(sql::display(store.last("RETURN count(SELECT * FROM v WHERE g = NONE)").value()), "0");
    for (int from = 0; from < 5010; from += 250) {
      const std::string slice = fmt::format("g >= {} AND g < {}", from, from + 250);
      const auto held = store.last(fmt::format("SELECT g, {} FROM v WHERE {} ORDER BY g", names, slice));
      const auto fresh = store.last(fmt::format("SELECT g, {} FROM t WHERE {} GROUP BY g ORDER BY g", c.view, slice));
      ASSERT_TRUE(held.has_value() && fresh.has_value());
      ASSERT_EQ(sql::display(*held), sql::display(*fresh)) << slice;
    }
  }
}

TEST_F(TableViewTest, AnUnchangedRecordFeedsNoViewUnlessForced) {
  ASSERT_EQ(answer("DEFINE TABLE v AS SELECT room, count() AS n FROM person GROUP BY room"), "NONE");
  ASSERT_TRUE(run("CREATE person:1 SET room = 'n'").has_value());
  ASSERT_TRUE(run("UPDATE person:1 SET room = 'n'").has_value());
  EXPECT_EQ(records("v"), "{ __: { c: 1 }, id: v:['n'], n: 1, room: 'n' }");
  // Forced: the version goes out and comes back, and the group is as it was.
  ASSERT_TRUE(run_with("UPDATE person:1", opt_.new_with_force(dbs::Force::All{})).has_value());
  EXPECT_EQ(records("v"), "{ __: { c: 1 }, id: v:['n'], n: 1, room: 'n' }");
}

TEST_F(TableViewTest, AnImportFeedsNoView) {
  ASSERT_EQ(answer("DEFINE TABLE v AS SELECT name FROM person"), "NONE");
  dbs::Options import = opt_;
  import.set_import(true);
  ASSERT_TRUE(run_with("CREATE person:1 SET name = 'ann'", import).has_value());
  EXPECT_EQ(records("v"), "");
}

TEST_F(TableViewTest, AViewOfAViewFollowsTheFirst) {
  ASSERT_TRUE(run("CREATE person:1 SET room = 'n', age = 2; CREATE person:2 SET room = 'n', age = 3").has_value());
  ASSERT_EQ(answer("DEFINE TABLE rooms AS SELECT room, count() AS n FROM person GROUP BY room"), "NONE");
  ASSERT_EQ(answer("DEFINE TABLE sizes AS SELECT n, count() AS rooms FROM rooms GROUP BY n"), "NONE");
  EXPECT_EQ(records("sizes"), "{ __: { c: 1 }, id: sizes:[2], n: 2, rooms: 1 }");
  // The group record of rooms moves from n 2 to n 3, and sizes moves its group along.
  ASSERT_TRUE(run("CREATE person:3 SET room = 'n', age = 4").has_value());
  EXPECT_EQ(records("sizes"), "{ __: { c: 1 }, id: sizes:[3], n: 3, rooms: 1 }");
}

// Records of a group without the field, or with it NONE or NULL, beside records that hold it
// (where the query refuses the group): each aggregate of the view holds its fold over the records
// that hold the field, a sum 0 and the others NONE while none does; on the direct road and on the
// UPDATE road alike, and when the view is defined over them, as records join and leave. The sum
// is a number, never a list of them.
TEST_F(TableViewTest, RecordsWithoutTheFieldAddNothingToAnyAggregate) {
  constexpr const char* kFields =
      "count() AS c, count(n) AS cn, math::sum(n) AS s, math::mean(n) AS m, math::min(n) AS lo, math::max(n) AS hi";
  constexpr const char* kRead = "SELECT g, c, cn, s, m, lo, hi FROM vs ORDER BY g";
  struct Case {
    const char* what;
    const char* changes;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"one record without the field, then one with it", "CREATE t:1 SET g = 1; CREATE t:2 SET g = 1, n = 3",
       "[{ c: 2, cn: 1, g: 1, hi: 3, lo: 3, m: 3f, s: 3 }]"},
      {"one with it, then one without", "CREATE t:1 SET g = 1, n = 3; CREATE t:2 SET g = 1",
       "[{ c: 2, cn: 1, g: 1, hi: 3, lo: 3, m: 3f, s: 3 }]"},
      {"the field NONE or NULL", "CREATE t:1 SET g = 1, n = NONE; CREATE t:2 SET g = 1, n = 3; CREATE t:3 SET g = 1, n = NULL",
       "[{ c: 3, cn: 1, g: 1, hi: 3, lo: 3, m: 3f, s: 3 }]"},
      {"the record without it leaves", "CREATE t:1 SET g = 1; CREATE t:2 SET g = 1, n = 3; DELETE t:1",
       "[{ c: 1, cn: 1, g: 1, hi: 3, lo: 3, m: 3f, s: 3 }]"},
      {"the record with it leaves", "CREATE t:1 SET g = 1; CREATE t:2 SET g = 1, n = 3; DELETE t:2",
       "[{ c: 1, cn: 0, g: 1, hi: NONE, lo: NONE, m: NONE, s: 0 }]"},
      {"no record holds it", "CREATE t:1 SET g = 1; CREATE t:2 SET g = 1",
       "[{ c: 2, cn: 0, g: 1, hi: NONE, lo: NONE, m: NONE, s: 0 }]"},
      {"records lose the field and get it back",
       "CREATE t:1 SET g = 1, n = 2; CREATE t:2 SET g = 1, n = 3; UPDATE t:2 UNSET n; UPDATE t:1 UNSET n; "
       "UPDATE t:2 SET n = 5",
       "[{ c: 2, cn: 1, g: 1, hi: 5, lo: 5, m: 5f, s: 5 }]"},
      {"moves between groups", "CREATE t:1 SET g = 1; CREATE t:2 SET g = 2, n = 4; UPDATE t SET g = 3 - g",
       "[{ c: 1, cn: 1, g: 1, hi: 4, lo: 4, m: 4f, s: 4 }, { c: 1, cn: 0, g: 2, hi: NONE, lo: NONE, m: NONE, s: 0 }]"},
      {"many in one statement",
       "CREATE |t:1..20| SET g = 1; UPDATE t SET n = 2 WHERE meta::id(id) > 15; DELETE t WHERE meta::id(id) > 18",
       "[{ c: 18, cn: 3, g: 1, hi: 2, lo: 2, m: 2f, s: 6 }]"},
  };
  for (const char* road : {"direct", "update", "defined after"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}, {}", road, c.what));
      const std::string define = fmt::format("DEFINE TABLE vs AS SELECT g, {} FROM t GROUP BY g", kFields);
      if (road != std::string_view("defined after")) ASSERT_EQ(answer(define), "NONE");
      if (road == std::string_view("update")) {
        ASSERT_EQ(answer("DEFINE EVENT touched ON vs THEN (UPDATE touches:one SET n += 1)"), "NONE");
      }
      ASSERT_TRUE(run(c.changes).has_value()) << answer(c.changes);
      if (road == std::string_view("defined after")) ASSERT_EQ(answer(define), "NONE");
      EXPECT_EQ(answer(kRead), c.expected);
      EXPECT_EQ(records("vs").find("s: ["), std::string::npos) << records("vs");
      ASSERT_TRUE(txn_->lock()->cancel().has_value());
      txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
    }
  }
}

}  // namespace engine_doc_table_test
}  // namespace tolvane::test
