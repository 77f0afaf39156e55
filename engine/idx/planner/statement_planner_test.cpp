// The plan each WHERE gets (iterables, reasons, distinct flag, phases), range folding, and plans
// that answer what table scans answer over random records.
#include "engine/idx/planner/statement_planner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/dbs/iterator.h"
#include "engine/idx/planner/plan_chooser.h"
#include "engine/idx/planner/query_executor.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/text/display.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_idx_planner_statement_planner_test {

// Gives each test a `person` table with plain indexes on `a` and `b` and a unique one on `u`.
// Tests then either look at a plan through `plan()`, which reads no record, or run whole
// statements and compare the answers. Fields such as `c`, `v` and `x` stay without an index, so
// conditions on them show what the planner does when nothing serves.
class StatementPlannerTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // The base set-up has to come first, since this already runs a statement. A failed assertion
    // here also keeps the test body from running, so no test reports a plan made without its
    // indexes.
    ASSERT_EQ(answer("DEFINE INDEX ia ON person FIELDS a; DEFINE INDEX ib ON person FIELDS b; "
                     "DEFINE INDEX iu ON person FIELDS u UNIQUE"),
              "NONE");
  }

  // What one planning call left behind, compared as a whole through the defaulted equality. The
  // order of `iterables` counts: it is the order in which the planner pushed them, so an OR lists
  // its accesses one by one.
  struct Planned {
    std::vector<std::string> iterables;  // "table" or the index plan shown by EXPLAIN
    std::vector<std::string> reasons;
    bool distinct = false;
    bool operator==(const Planned&) const = default;
  };

  // Parses the clauses behind a fixed SELECT, plans the one table into a fresh iterator and turns
  // what was pushed into text. The iterator is only filled, not run.
  Planned plan(const std::string& clauses) {
    auto q = syn::parse_query("SELECT * FROM person " + clauses);
    EXPECT_TRUE(q.has_value()) << clauses;
    const auto& s = std::get<sql::SelectStatement>(q->value.statements.at(0));
    // Picks the constructor that keeps its own copy of the condition. Without a WHERE the planner
    // holds a null condition, pushes the table and registers no executor, which is why the empty
    // clause expects no reason either.
    idx::StatementPlanner planner(s.with, s.cond ? std::optional<sql::Value>(s.cond->value) : std::nullopt);
    dbs::Iterator it;
    auto r = planner.plan_table(dbs::Frame(ctx_, opt_, *txn_), it, "person");
    EXPECT_TRUE(r.has_value()) << clauses << ": " << r.error().to_string();
    Planned out{.iterables = {}, .reasons = planner.fallback_reasons(), .distinct = planner.needs_distinct()};
    for (const dbs::Iterable& item : it.iterables) {
      if (const auto* ix = std::get_if<dbs::Iterable::Index>(&item)) {
        // The executor lookup can't give null here: `plan_table` registers the table's executor
        // before it pushes an index iterable. The reference carried by the iterable is the one
        // `add_iterator` returned, so `explain` describes this very access.
        out.iterables.push_back(sql::display(planner.executor("person")->explain(ix->iterator)));
      } else {
        out.iterables.emplace_back("table");
      }
    }
    return out;
  }
};

// Pins the iterables, reasons and distinct flag for each shape of WHERE, so a change in the
// chooser's preferences shows up as a changed row.
TEST_F(StatementPlannerTest, PlanChoice) {
  struct Case {
    std::string clauses;
    Planned expected;
  };
  // Each row reads clauses, then iterables, reasons and the distinct flag. `a INSIDE [1, 2]` is
  // one union access and so one iterable, while `a = 1 OR b = 2` gives two; both set the flag
  // because a record may be found twice. A table scan doesn't always carry a reason: `a = 1 OR c =
  // 3` scans with none.
  const std::vector<Case> cases = {
      {"", {{"table"}, {}, false}},
      {"WHERE true", {{"table"}, {"NO INDEX FOUND"}, false}},
      {"WHERE c = 1", {{"table"}, {"NO INDEX FOUND"}, false}},
      {"WITH NOINDEX WHERE a = 1", {{"table"}, {"WITH NOINDEX"}, false}},
      {"WHERE a = 1 AND b = 2", {{"{ index: 'ib', operator: '=', value: 2 }"}, {}, false}},
      {"WITH INDEX ia WHERE a = 1 AND b = 2", {{"{ index: 'ia', operator: '=', value: 1 }"}, {}, false}},
      {"WITH INDEX other WHERE a = 1 AND b = 2", {{"{ index: 'ib', operator: '=', value: 2 }"}, {}, false}},
      {"WHERE a INSIDE [1, 2]", {{"{ index: 'ia', operator: 'union', value: [1, 2] }"}, {}, true}},
      {"WHERE a = 1 OR b = 2",
       {{"{ index: 'ia', operator: '=', value: 1 }", "{ index: 'ib', operator: '=', value: 2 }"}, {}, true}},
      {"WHERE a = 1 OR c = 3", {{"table"}, {}, false}},
      {"WHERE a < 5 OR b = 2", {{"table"}, {}, false}},
      {"WHERE a = 1 AND time::now() = 3", {{"table"}, {"Unsupported value: time::now()"}, false}},
      // A comparison nested in another holds where its index does not: only the filter judges it.
      {"WHERE (a = 1) = false", {{"table"}, {"NO INDEX FOUND"}, false}},
      {"WHERE (a = 1) ?: b = 2", {{"table"}, {"NO INDEX FOUND"}, false}},
      {"WHERE b = 2 AND (a = 1) != true", {{"{ index: 'ib', operator: '=', value: 2 }"}, {}, false}},
      {"WHERE (a = 1 OR b = 2) = false", {{"table"}, {"NO INDEX FOUND"}, false}},
      {"WHERE !(a = 1)", {{"table"}, {"unary expressions not supported"}, false}},
      // An OR beside a field, a value or a parameter admits records no index finds.
      {"WHERE a = 1 OR c", {{"table"}, {}, false}},
      {"WHERE true OR a = 1", {{"table"}, {}, false}},
      {"WHERE a = 1 OR (b = 2 AND c)", {{"table"}, {}, false}},
      {"WHERE a = 1 AND c", {{"{ index: 'ia', operator: '=', value: 1 }"}, {}, false}},
      // An upper range starts at the index's first entry, NONE and NULL included.
      {"WHERE a < 10", {{"{ from: { inclusive: false, value: NONE }, index: 'ia', to: { inclusive: false, value: 10 } }"},
                        {},
                        false}},
      {"WHERE a > 1 AND a < 5",
       {{"{ from: { inclusive: false, value: 1 }, index: 'ia', to: { inclusive: false, value: 5 } }"}, {}, true}},
      // An array lies above every number, and its elements need not: a range open above, or
      // bounded by an array, would miss it. Another access is taken, or the table scanned.
      {"WHERE a > 1 AND b = 2", {{"{ index: 'ib', operator: '=', value: 2 }"}, {}, false}},
      {"WHERE a CONTAINS 4 AND a >= 6 AND b INSIDE [0, 4]",
       {{"{ index: 'ib', operator: 'union', value: [0, 4] }"}, {}, true}},
      {"WHERE a > 1 AND b > 2 AND b < 4",
       {{"{ from: { inclusive: false, value: 2 }, index: 'ib', to: { inclusive: false, value: 4 } }"}, {}, true}},
      {"WHERE 5 < a", {{"table"}, {}, false}},
      {"WHERE a < [5]", {{"table"}, {}, false}},
      // Of the ranges of two indexes, the one whose first bound comes first in the condition.
      {"WHERE b > 1 AND a > 2 AND b < 9",
       {{"{ from: { inclusive: false, value: 1 }, index: 'ib', to: { inclusive: false, value: 9 } }"}, {}, true}},
      // A unique index holds no NONE or NULL entries, which a bound accepts: it answers no range;
      // another comparison's index does, or the table is scanned.
      {"WHERE u >= 'k'", {{"table"}, {"NO INDEX FOUND"}, false}},
      {"WHERE u >= 'k' AND a = 1", {{"{ index: 'ia', operator: '=', value: 1 }"}, {}, false}},
      {"WHERE u >= 'k' AND u < 'm' AND b > 2 AND b < 4",
       {{"{ from: { inclusive: false, value: 2 }, index: 'ib', to: { inclusive: false, value: 4 } }"}, {}, true}},
      {"WHERE u = 'k'", {{"{ index: 'iu', operator: '=', value: 'k' }"}, {}, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(plan(c.clauses), c.expected) << c.clauses;
}

// EXPLAIN names an entry's index only when its position holds a definition.
TEST_F(StatementPlannerTest, ExplainNamesOnlyAnIndexThatExists) {
  // Built by hand rather than planned, so that exactly one definition exists and position 0 is the
  // only one that names an index.
  idx::PlanIndexes indexes;
  indexes.definitions.emplace_back();
  indexes.definitions.back().name.value = "ia";
  auto executor = idx::QueryExecutor::create(dbs::Frame(ctx_, opt_, *txn_), "person", std::move(indexes), {});
  ASSERT_TRUE(executor.has_value()) << executor.error().to_string();
  // An equality access at a chosen index position. Its expression is null, as only the operator
  // and the position matter to the expected text.
  const auto single = [](std::uint16_t ref) {
    auto access = std::make_shared<const idx::IndexAccess>(
        idx::IndexAccess{idx::AccessOperator::Equal{sql::Value(sql::Number(std::int64_t{1}))}, nullptr, ref});
    return idx::IteratorSpec(idx::IteratorSpec::Single{nullptr, std::move(access)});
  };
  // A range from 18 inclusive to 65 exclusive; the differing flags would show the two bounds being
  // swapped.
  const auto range = [](std::uint16_t ref) {
    return idx::IteratorSpec(idx::IteratorSpec::Range{{},
                                                      ref,
                                                      {sql::Value(sql::Number(std::int64_t{18})), true},
                                                      {sql::Value(sql::Number(std::int64_t{65})), false}});
  };
  // With one definition, position 1 is the first past the end and 7 lies well beyond it. Both must
  // still explain their operator or bounds and merely leave out `index`.
  const std::vector<std::pair<idx::IteratorSpec, std::string>> cases = {
      {single(0), "{ index: 'ia', operator: '=', value: 1 }"},
      {single(1), "{ operator: '=', value: 1 }"},
      {range(0), "{ from: { inclusive: true, value: 18 }, index: 'ia', to: { inclusive: false, value: 65 } }"},
      {range(7), "{ from: { inclusive: true, value: 18 }, to: { inclusive: false, value: 65 } }"},
  };
  for (const auto& [spec, expected] : cases) {
    auto ref = executor->add_iterator(spec);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(sql::display(executor->explain(*ref)), expected);
  }
  // Four iterators were added above, so 999 is a reference that was not handed out; it explains as
  // NONE instead of failing.
  EXPECT_EQ(sql::display(executor->explain(999)), "NONE");
}

// Without a condition there is a single pass, which makes the end of the passes easy to reach and
// to ask past.
TEST_F(StatementPlannerTest, PhasesAreHandedOutOnce) {
  idx::StatementPlanner planner(std::nullopt, std::nullopt);
  dbs::Iterator it;
  ASSERT_TRUE(planner.plan_table(dbs::Frame(ctx_, opt_, *txn_), it, "person").has_value());
  EXPECT_FALSE(planner.has_executors());
  EXPECT_EQ(planner.iteration_phases(), std::vector<idx::IterationPhase>{idx::IterationPhase::kIterate});
  auto first = planner.next_phase();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<dbs::PlannerStage::Iterate>(*first));
  // The position is a `uint8_t`, so 300 further calls outnumber its 256 values. If each refused
  // call still moved it on, it would wrap to 0 and hand the first pass out again; `next_phase`
  // returns before the exchange, so it stays at 1.
  for (int i = 0; i < 300; ++i) EXPECT_FALSE(planner.next_phase().has_value());
}

// No index covers `v`, so the neighbour has to be found by comparing records. The stored vector
// equals the one searched for, and one neighbour is asked of one record, so that record must come
// back whole.
TEST_F(StatementPlannerTest, NearestSearchWithoutAnIndexComparesEveryRecord) {
  ASSERT_EQ(answer("CREATE person:1 SET v = [1, 2], a = 1"), "[{ a: 1, id: person:1, v: [1, 2] }]");
  EXPECT_EQ(answer("SELECT * FROM person WHERE v <|1|> [1, 2]"), "[{ a: 1, id: person:1, v: [1, 2] }]");
}

// An array field is indexed by its elements, while a bound weighs the whole array against a
// number by kind: the array lies above every number.
TEST_F(StatementPlannerTest, RangesFindArrayFieldsTheirElementsDoNotReach) {
  // Two records hold arrays and two hold numbers in `a`. In `person:1` the elements 4 and 2 are
  // both below 6, yet the array itself satisfies `a >= 6`; a range over its index entries would
  // miss it.
  ASSERT_TRUE(run("CREATE person:1 SET a = [4, 2], b = 0; CREATE person:2 SET a = 7, b = 4; "
                  "CREATE person:3 SET a = 3, b = 0; CREATE person:4 SET a = [1, 9], b = 1")
                  .has_value());
  // For `a > 2 AND a < 8` both arrays drop out, lying above 8, which leaves 7 and 3. For `a >=
  // [2]` the numbers drop out, and arrays compare by their first elements: [4, 2] passes and [1,
  // 9] doesn't.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a CONTAINS 4 AND a >= 6 AND b INSIDE [0, 4]", "[person:1]"},
      {"a >= 6", "[person:1, person:2, person:4]"},
      {"a > 2 AND b = 0", "[person:1, person:3]"},
      {"a > 2 AND a < 8", "[person:2, person:3]"},
      {"a < 5", "[person:3]"},
      {"a >= [2]", "[person:1]"},
  };
  // Both roads are held to a written answer, not just to each other, so a mistake they share is
  // caught too.
  for (const auto& [cond, expected] : cases) {
    EXPECT_EQ(answer("SELECT VALUE id FROM person WHERE " + cond + " ORDER BY id"), expected) << cond;
    EXPECT_EQ(answer("SELECT VALUE id FROM person WITH NOINDEX WHERE " + cond + " ORDER BY id"), expected) << cond;
  }
}

// Feeds bounds to the collector in order and checks both ends of the resulting range. Several
// pairs appear in both orders, as the result must not depend on which condition is written first.
TEST(RangeCollectorTest, TheLooserBoundOfEachSideWins) {
  using O = sql::Operator;
  struct Case {
    std::vector<std::pair<O, int>> bounds;
    idx::RangeBound lower;
    idx::RangeBound upper;
  };
  // A side that received no bound stays at NONE, exclusive.
  const idx::RangeBound open{sql::Value(sql::Value::None{}), false};
  const auto at = [](int v, bool inclusive) { return idx::RangeBound{sql::Value(sql::Number{v}), inclusive}; };
  // On the upper side `< 5` and `< 10` give 10. At equal values the inclusive bound is the looser
  // one, so `> 3` with `>= 3` gives 3 inclusive. An equality bounds neither side.
  const std::vector<Case> cases = {
      {{{O::LessThan{}, 5}, {O::LessThan{}, 10}}, open, at(10, false)},
      {{{O::LessThan{}, 10}, {O::LessThan{}, 5}}, open, at(10, false)},
      {{{O::MoreThan{}, 3}, {O::MoreThanOrEqual{}, 3}}, at(3, true), open},
      {{{O::MoreThanOrEqual{}, 3}, {O::MoreThan{}, 3}}, at(3, true), open},
      {{{O::LessThanOrEqual{}, 5}, {O::LessThan{}, 5}}, open, at(5, true)},
      {{{O::LessThanOrEqual{}, 5}, {O::LessThanOrEqual{}, 7}}, open, at(7, true)},
      {{{O::MoreThan{}, 1}, {O::LessThan{}, 10}, {O::LessThanOrEqual{}, 10}}, at(1, false), at(10, true)},
      {{{O::Equal{}, 1}}, open, open},
  };
  for (const Case& c : cases) {
    // Bounds accumulate in the collector, so each case needs a new one.
    idx::RangeCollector r;
    for (const auto& [op, v] : c.bounds) {
      // The operator and value are passed beside the expression, whose two operands are simply the
      // same number. The expressions the collector keeps aren't checked here.
      r.add(std::make_shared<const sql::Expression>(sql::Expression::Binary{sql::Value(sql::Number{v}), op,
                                                                             sql::Value(sql::Number{v})}),
            op, sql::Value(sql::Number{v}));
    }
    EXPECT_EQ(r.lower, c.lower);
    EXPECT_EQ(r.upper, c.upper);
  }
}

// Random records (some fields missing, NULL or arrays) and random conditions: every plan answers
// what the table scan answers. Each draw is its own statement, as the order in which a call's
// arguments are evaluated differs between compilers.
TEST_F(StatementPlannerTest, IndexPlansAnswerWhatTableScansAnswer) {
  // The fixed seed makes a failing condition come back on the next run.
  std::mt19937 rng(7);
  // Gives 0 to n - 1 by plain remainder. The standard fixes the engine's output but not that of
  // its distributions, so this draws the same numbers with every library.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string writes;
  for (int i = 0; i < 60; ++i) {
    // About one record in five has no `u` and sets `x` instead, which keeps the SET list from
    // being empty. The others take the loop number, so no two collide in the unique index.
    std::string set = pick(5) == 0 ? std::string("x = 1") : fmt::format("u = {}", i);
    // Of the twelve draws, 0 to 8 store that number, 9 stores NULL, 10 an array of two numbers,
    // and 11 leaves the field out.
    const int a = pick(12);
    if (a < 9) set += ", a = " + std::to_string(a);
    if (a == 9) set += ", a = NULL";
    if (a == 10) {
      const int first = pick(9);
      const int second = pick(9);
      set += fmt::format(", a = [{}, {}]", first, second);
    }
    if (pick(4) != 0) set += ", b = " + std::to_string(pick(5));
    writes += "CREATE person:" + std::to_string(i) + " SET " + set + ";";
  }
  ASSERT_TRUE(run(writes).has_value());
  const std::vector<std::string> ops = {"=", "<", "<=", ">", ">=", "CONTAINS", "INSIDE"};
  const std::vector<std::string> fields = {"a", "b", "u"};
  // Builds one comparison as text. Values run from 0 to 8, the range of `a`, so many conditions
  // match something, while `b` only reaches 4 and some bounds lie above all its values.
  const auto comparison = [&]() {
    const std::string& op = ops[pick(static_cast<int>(ops.size()))];
    const std::string& f = fields[pick(3)];
    std::string v;
    if (op == "INSIDE") {
      const int first = pick(9);
      const int second = pick(9);
      v = fmt::format("[{}, {}]", first, second);
    } else {
      v = fmt::format("{}", pick(9));
    }
    // The value comes first about one time in three, as in `5 < a`, so the planner must also read
    // comparisons from the other side. INSIDE keeps its array on the right. The draw stands before
    // the operator test, so it is made for INSIDE too.
    return pick(3) == 0 && op != "INSIDE" ? fmt::format("{} {} {}", v, op, f) : fmt::format("{} {} {}", f, op, v);
  };
  int planned = 0;
  for (int i = 0; i < 150; ++i) {
    // One to three comparisons are joined without parentheses, so mixed AND and OR group by the
    // parser's own precedence, the same for both queries.
    std::string cond = comparison();
    const int more = pick(3);
    for (int j = 0; j < more; ++j) {
      const std::string joint = pick(2) == 0 ? " AND " : " OR ";
      cond += joint + comparison();
    }
    // Ordering by id is what makes the two texts comparable, since an index yields records in
    // another order than the table does.
    const std::string indexed = answer("SELECT VALUE id FROM person WHERE " + cond + " ORDER BY id");
    const std::string scanned = answer("SELECT VALUE id FROM person WITH NOINDEX WHERE " + cond + " ORDER BY id");
    EXPECT_EQ(indexed, scanned) << cond;
    if (answer("SELECT * FROM person WHERE " + cond + " EXPLAIN").find("Iterate Index") != std::string::npos) ++planned;
  }
  // Guards the test itself: if the planner fell back to scans, both queries would take the same
  // road and agree without proving anything. More than 50 of the 150 conditions must really read
  // an index.
  EXPECT_GT(planned, 50);
}

}  // namespace engine_idx_planner_statement_planner_test
}  // namespace tolvane::test
