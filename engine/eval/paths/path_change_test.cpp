/*
 * Exercises the three in-place changes, the record id a data clause names, and the ordered join of
 * path_detail. The table tests parse a target and an operand from text, apply one change at the
 * field `x` and compare displayed values, so a row reads as one assignment. The overflow and
 * record id cases also compare the target afterwards, since a failed change there must not have
 * written to it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/eval/paths/path.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value_ops/path_walk.h"
#include "testing/path_fixture.h"

namespace tolvane::eval {
namespace engine_eval_paths_path_change_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::failing;
using test::num;
using test::path;
using test::shown_void;
using test::str;
using test::val;

class PathChange : public test::ComputeTest {
 protected:
  using Op = Result<void> (*)(Value&, const dbs::Frame&, std::span<const Part>, Value);
  Result<void> apply(Op op, Value& target, const char* p, Value operand) {
    return op(target, dbs::Frame(ctx_, opt_, *txn_), path(p).parts, std::move(operand));
  }
  Result<std::optional<Value>> record_id(const Data& d) {
    return data_record_id(d, dbs::Frame(ctx_, opt_, *txn_));
  }
};

struct Case {
  const char* target;
  const char* operand;
  const char* after;
};

TEST_F(PathChange, Increment) {
  // A missing field counts as 0 for a number and as an empty list for other operands, so {} += 'a'
  // gives ['a']. NULL is not missing: it matches none of the kinds handled and stays. An array
  // operand adds its elements, while an object is added as one element.
  const Case cases[] = {
      {"{x: 1}", "2", "{x: 3}"},
      {"{x: 1}", "1.5", "{x: 2.5f}"},
      {"{x: 1.5dec}", "1", "{x: 2.5dec}"},
      {"{x: 1dec}", "1.5", "{x: 2.5dec}"},
      {"{x: 1}", "'a'", "{x: 1}"},
      {"{x: 'text'}", "1", "{x: 'text'}"},
      {"{x: [1]}", "[2, 3]", "{x: [1, 2, 3]}"},
      {"{x: [1]}", "1", "{x: [1, 1]}"},
      {"{x: [1]}", "{a: 1}", "{x: [1, {a: 1}]}"},
      {"{}", "1", "{x: 1}"},
      {"{}", "[1, 1]", "{x: [1, 1]}"},
      {"{}", "'a'", "{x: ['a']}"},
      {"{x: NULL}", "1", "{x: NULL}"},
      {"{x: true}", "1", "{x: true}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " += " + c.operand);
    Value t = val(c.target);
    const auto r = apply(&value_increment, t, "x", val(c.operand));
    ASSERT_TRUE(r.has_value()) << shown_void(r);
    EXPECT_EQ(display(t), display(val(c.after)));
  }
}

TEST_F(PathChange, Decrement) {
  // Each operand element takes away one match: [1, 1, 2] loses one 1 to the operand 1 and both to
  // [1, 1]. A missing field is 0 only for a number, so {} -= 1 gives -1, while {} -= [1] writes
  // nothing.
  const Case cases[] = {
      {"{x: 3}", "2", "{x: 1}"},
      {"{x: 3}", "0.5", "{x: 2.5f}"},
      {"{x: 3}", "'a'", "{x: 3}"},
      {"{x: [1, 1, 2]}", "1", "{x: [1, 2]}"},
      {"{x: [1, 1, 2]}", "[1, 1]", "{x: [2]}"},
      {"{x: [1, 2]}", "[3]", "{x: [1, 2]}"},
      {"{x: [1, 2]}", "1.0", "{x: [2]}"},  // equal across number kinds
      {"{}", "1", "{x: -1}"},
      {"{}", "[1]", "{}"},
      {"{x: 'a'}", "1", "{x: 'a'}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " -= " + c.operand);
    Value t = val(c.target);
    const auto r = apply(&value_decrement, t, "x", val(c.operand));
    ASSERT_TRUE(r.has_value()) << shown_void(r);
    EXPECT_EQ(display(t), display(val(c.after)));
  }
}

TEST_F(PathChange, Extend) {
  // Repeats are dropped from the whole joined list, not only from what is added: [1, 1] with 2
  // becomes [1, 1, 2] and then [1, 2]. The first of equal elements keeps its place, so [1, 2, 2,
  // 3, 1] ends as [1, 2, 3].
  const Case cases[] = {
      {"{x: [1, 2]}", "[2, 3, 1]", "{x: [1, 2, 3]}"},
      {"{x: ['a']}", "['a', 'a']", "{x: ['a']}"},
      {"{x: ['a']}", "'b'", "{x: ['a', 'b']}"},
      {"{x: [1, 1]}", "2", "{x: [1, 2]}"},
      {"{}", "['a', 'a']", "{x: ['a', 'a']}"},
      {"{}", "'a'", "{x: ['a']}"},
      {"{x: 1}", "[1]", "{x: 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " +?= " + c.operand);
    Value t = val(c.target);
    const auto r = apply(&value_extend, t, "x", val(c.operand));
    ASSERT_TRUE(r.has_value()) << shown_void(r);
    EXPECT_EQ(display(t), display(val(c.after)));
  }
}

TEST_F(PathChange, IntegersThatOverflowFailAndLeaveTheTargetAsItWas) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Overflow {
    Op op;
    std::optional<std::int64_t> current;  // none: the field is absent
    std::int64_t operand;
    const char* error;
  };
  // The range is one longer below zero than above, so 0 - MIN would be MAX + 1; the last row
  // reaches that through a missing field, which counts as 0.
  const Overflow cases[] = {
      {&value_increment, kMax, 1, "TryAdd"},
      {&value_increment, kMin, -1, "TryAdd"},
      {&value_decrement, kMin, 1, "TrySub"},
      {&value_decrement, kMax, -1, "TrySub"},
      {&value_decrement, std::nullopt, kMin, "TrySub"},  // 0 - MIN
  };
  for (const Overflow& c : cases) {
    Value t = c.current ? Value(Object{{{"x", num(*c.current)}}}) : val("{}");
    const Value before = t;
    const auto r = apply(c.op, t, "x", num(c.operand));
    ASSERT_FALSE(r.has_value()) << display(before) << " with " << c.operand;
    EXPECT_EQ(r.error().name(), c.error);
    // The sum or difference is computed before value_set is called, so a failure there leaves
    // nothing to undo.
    EXPECT_EQ(t, before);
  }
  // The ends themselves are reached without failing.
  Value t = Value(Object{{{"x", num(kMax - 1)}}});
  ASSERT_TRUE(apply(&value_increment, t, "x", num(1)).has_value());
  EXPECT_EQ(t, Value(Object{{{"x", num(kMax)}}}));
  Value none = val("{}");
  ASSERT_TRUE(apply(&value_decrement, none, "x", num(kMax)).has_value());
  EXPECT_EQ(none, Value(Object{{{"x", num(-kMax)}}}));
}

TEST_F(PathChange, ChangesReachThroughArraysAndPassFailuresOn) {
  Value t = val("{p: [{n: 1}, {n: 2}]}");
  // The read gives [1, 2]; the write puts the extended array into every element.
  ASSERT_TRUE(apply(&value_increment, t, "p.n", num(5)).has_value());
  EXPECT_EQ(display(t), display(val("{p: [{n: [1, 2, 5]}, {n: [1, 2, 5]}]}")));

  // The condition evaluates the failing element itself while the current value is being read, so
  // value_set is not reached.
  Value f = Value(Object{{{"t", arr({failing()})}}});
  const auto r = apply(&value_increment, f, "t[WHERE $this].x", num(1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");

  // A record id on the path is read through the SELECT, whose failure ends the change.
  Value rec = val("{a: person:1}");
  const auto sel = apply(&value_increment, rec, "a.n", num(1));
  ASSERT_FALSE(sel.has_value());
  EXPECT_EQ(sel.error().name(), "NsEmpty");
  EXPECT_EQ(rec, val("{a: person:1}"));
}

TEST_F(PathChange, DataClauseRecordId) {
  const auto set = [](std::vector<std::pair<const char*, Value>> items) {
    Data::SetExpression s;
    for (auto& [p, v] : items) s.items.emplace_back(path(p), Operator(Operator::Equal{}), std::move(v));
    return Data(std::move(s));
  };
  // Only an assignment to exactly `id` counts, so `id.a` gives none, and so does an id whose value
  // is NONE. The id may follow other assignments. The clauses holding failing() would report an
  // error if they were evaluated, so a result of none shows that they were not.
  struct {
    Data data;
    std::optional<Value> expected;
  } cases[] = {
      {set({{"name", str("x")}, {"id", num(5)}}), num(5)},
      {set({{"id", Value()}}), std::nullopt},
      {set({{"name", str("x")}}), std::nullopt},
      {set({{"id.a", num(5)}}), std::nullopt},
      {Data(Data::ContentExpression{val("{id: 7, name: 'x'}")}), num(7)},
      {Data(Data::ContentExpression{str("text")}), std::nullopt},
      {Data(Data::ContentExpression{val("[{id: 1}, {id: 2}]")}), val("[1, 2]")},
      {Data(Data::MergeExpression{val("{id: 'a'}")}), str("a")},
      {Data(Data::ReplaceExpression{val("{b: 1}")}), std::nullopt},
      {Data(Data::UnsetExpression{}), std::nullopt},
      {Data(Data::PatchExpression{failing()}), std::nullopt},  // never evaluated
      {Data(Data::SingleExpression{failing()}), std::nullopt},
      {Data(Data::EmptyExpression{}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = record_id(c.data);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(*r, c.expected);
  }
  // A failing id expression ends the lookup with its error; it is not taken for a clause without
  // an id.
  const auto bad = record_id(set({{"id", failing()}}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().name(), "InvalidModel");
}

// Of the 100 calls only those for 0, 1 and 2 are made: the failure at 2 ends the join, so the one
// set up for 5 is not reached and "two" is the error reported. The counter goes up and down within
// a single call, so it exceeds 1 only if calls overlap.
TEST(JoinAllBounded, StartsInOrderAndStopsAtTheFirstFailure) {
  int in_flight = 0;
  int most_in_flight = 0;
  std::vector<std::size_t> started;
  const auto r = path_detail::join_all_bounded(100, [&](std::size_t i) -> Result<void> {
    started.push_back(i);
    most_in_flight = std::max(most_in_flight, ++in_flight);
    --in_flight;
    if (i == 2) return fail(err::Unimplemented{"two"});
    if (i == 5) return fail(err::Unimplemented{"five"});
    return {};
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Unimplemented functionality: two");
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_LE(most_in_flight, static_cast<int>(path_detail::kJoinBound));
  EXPECT_TRUE(path_detail::join_all_bounded(0, [](std::size_t) -> Result<void> {
                return fail(err::Unimplemented{"never"});
              }).has_value());
}

}  // namespace engine_eval_paths_path_change_test
}  // namespace tolvane::eval
