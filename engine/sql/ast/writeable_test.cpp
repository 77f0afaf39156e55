/*
 * Builds small syntax trees by hand, without a parser, a transaction or a store, and checks what
 * the tree walks answer about them. Short builder functions make the values, calls and statements;
 * each test puts them in a table of named cases, and a loop compares the answer with the expected
 * one under that name. Most tables ask whether a tree may write, for statements, values and blocks
 * in turn. The rest ask whether a value is static and how blocks and parameters print. The tests
 * share only the builders and the case types, so they can run in any order.
 */
#include "engine/sql/ast/writeable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/text/display.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"

namespace tolvane::sql {
namespace engine_sql_ast_writeable_test {

// The parameter type makes num(1) a 64-bit integer number, the reading literal that fills places
// where a case needs a value of no interest.
Value num(std::int64_t n) { return Value(Number(n)); }
Value par(std::string name) { return Value(Param{Ident{std::move(name)}}); }
// Wraps a statement as a value, the form in which a write can sit inside an expression, an array
// or a clause. The template takes whichever statement kinds Subquery can be built from.
template <class S>
Value sub(S s) {
  return Value(Subquery(std::move(s)));
}
// The smallest writing value. The statement is left default-constructed because its kind alone
// decides the answer, so no target or data has to be filled in.
Value creating() { return sub(CreateStatement{}); }
Value deleting() { return sub(DeleteStatement{}); }
// Whether a call is built-in or custom is settled by the variant chosen here, not by the name. A
// built-in call writes only through its arguments.
Value call(std::string name, std::vector<Value> args) {
  return Value(Function(Function::Normal{std::move(name), std::move(args)}));
}
// Counts as writing whatever its arguments are: custom("f", {num(1)}) is expected to write
// although 1 only reads.
Value custom(std::string name, std::vector<Value> args) {
  return Value(Function(Function::Custom{std::move(name), std::move(args)}));
}
Value plus(Value l, Value r) { return Value(Expression(Expression::Binary{std::move(l), Operator(Operator::Add{}), std::move(r)})); }

// Leaves every clause but the fields, targets and WHERE unset, so a test that adds one more clause
// knows that nothing else can sway the answer.
SelectStatement select(std::vector<Field> fields, std::vector<Value> what, std::optional<Value> cond = {}) {
  SelectStatement s;
  s.expr.fields = std::move(fields);
  s.what.values = std::move(what);
  if (cond) s.cond = Cond{std::move(*cond)};
  return s;
}
Field all() { return Field(Field::All{}); }
// The second member is the alias, left out here; the alias is a path of its own and is tested
// separately as a place where a write can hide.
Field single(Value v) { return Field(Field::Single{std::move(v), std::nullopt}); }
// The reading base of many cases: a star field and a plain table, neither of which writes. Any
// true answer for a statement built on it must come from what the test added.
SelectStatement select_all_from_t() { return select({all()}, {Value(Table{"t"})}); }

// Each pair is a condition and its branch, in order; `close` is the ELSE branch, absent by
// default.
IfelseStatement ifelse(std::vector<std::pair<Value, Value>> exprs, std::optional<Value> close = {}) {
  return IfelseStatement{std::move(exprs), std::move(close)};
}
// The loop parameter is fixed as $i because its name has no bearing on the answer; only the range
// and the body do.
ForeachStatement foreach(Value range, std::vector<Entry> body) {
  return ForeachStatement{Param{Ident{"i"}}, std::move(range), Block(std::move(body))};
}

struct StatementCase {
  const char* name;
  Statement statement;
  bool writes;
};

// The answers come from the tree, not from what would run: IF true with a DELETE in its ELSE is
// expected to write, although that branch would not be taken.
TEST(StatementWriteable, ByKind) {
  SelectStatement ordered = select_all_from_t();
  ordered.limit = Limit{creating()};
  // ORDER and FETCH hold paths rather than values, so the CREATE has to enter them as the start
  // part of a path.
  Idiom from_create({Part(Part::Start{creating()})});
  ordered.order = Orders{{Order{from_create}}};
  // Three clauses write at once here, so this case alone would still pass if the walk saw just one
  // of them. EveryComputedPartIsWalked tries each clause by itself.
  ordered.fetch = Fetchs{{Fetch{from_create}}};

  const std::vector<StatementCase> cases = {
      {"plain value", Statement(num(1)), false},
      {"value holding CREATE", Statement(creating()), true},
      {"ANALYZE", Statement(AnalyzeStatement{}), false},
      {"BEGIN (executor's own)", Statement(BeginStatement{}), false},
      {"BREAK", Statement(BreakStatement{}), false},
      {"CONTINUE", Statement(ContinueStatement{}), false},
      {"CANCEL (executor's own)", Statement(CancelStatement{}), false},
      {"COMMIT (executor's own)", Statement(CommitStatement{}), false},
      {"CREATE", Statement(CreateStatement{}), true},
      {"DEFINE", Statement(DefineStatement{}), true},
      {"DELETE", Statement(DeleteStatement{}), true},
      {"FOR over an array with UPDATE in its body", Statement(foreach(Value(Array{{num(1), num(2)}}), {Entry(UpdateStatement{})})), true},
      {"FOR whose body only sets and returns",
       Statement(foreach(Value(Array{{num(1)}}), {Entry(SetStatement{"x", num(1)}), Entry(OutputStatement{par("x"), {}})})), false},
      {"FOR whose range writes", Statement(foreach(creating(), {})), true},
      {"IF whose ELSE alone writes", Statement(ifelse({{Value(true), num(1)}}, deleting())), true},
      {"IF without ELSE, reading branches", Statement(ifelse({{Value(true), num(1)}, {Value(false), num(2)}})), false},
      {"IF whose second condition writes", Statement(ifelse({{Value(true), num(1)}, {creating(), num(2)}})), true},
      {"INFO", Statement(InfoStatement{}), false},
      {"INSERT", Statement(InsertStatement{}), true},
      {"KILL", Statement(KillStatement{}), true},
      {"LIVE", Statement(LiveStatement{}), true},
      {"OPTION", Statement(OptionStatement{}), false},
      {"RETURN of a number", Statement(OutputStatement{num(1), {}}), false},
      {"RETURN of a DELETE", Statement(OutputStatement{deleting(), {}}), true},
      {"RELATE", Statement(RelateStatement{}), true},
      {"REMOVE", Statement(RemoveStatement{}), true},
      {"SELECT * FROM t", Statement(select_all_from_t()), false},
      {"SELECT from a CREATE", Statement(select({all()}, {creating()})), true},
      {"SELECT with a CREATE in WHERE", Statement(select({all()}, {Value(Table{"t"})}, creating())), true},
      {"SELECT of a custom function", Statement(select({single(custom("f", {}))}, {Value(Table{"t"})})), true},
      {"SELECT of a built-in over literals", Statement(select({single(call("math::abs", {num(1)}))}, {Value(Table{"t"})})), false},
      {"SELECT writing only in LIMIT, ORDER and FETCH", Statement(ordered), true},
      {"LET of a literal", Statement(SetStatement{"x", num(1)}), false},
      {"LET of a CREATE", Statement(SetStatement{"x", creating()}), true},
      {"SHOW", Statement(ShowStatement{}), false},
      {"SLEEP", Statement(SleepStatement{}), false},
      {"UPDATE", Statement(UpdateStatement{}), true},
      {"THROW of a CREATE", Statement(ThrowStatement{creating()}), true},
      {"USE", Statement(UseStatement{}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A mismatch is recorded without ending the test, so one run reports every wrong kind, each
    // under its case name.
    EXPECT_EQ(statement_writeable(c.statement), c.writes);
  }
}

TEST(StatementWriteable, SetAnswersForItsValueAlone) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument in
  // two.
  EXPECT_FALSE((SetStatement{"x", num(1)}.writeable()));
  // Text that looks like a statement stays text: a string literal reads, whatever it spells.
  EXPECT_FALSE((SetStatement{"x", Value(Strand{"CREATE t"})}.writeable()));
  EXPECT_TRUE((SetStatement{"x", creating()}.writeable()));
  EXPECT_TRUE((SetStatement{"session", creating()}.writeable())) << "the name plays no part";
}

// Shared by the write table and the static table, so `expected` means whichever question the test
// asks.
struct ValueCase {
  const char* name;
  Value value;
  bool expected;
};

TEST(ValueWriteable, ByVariant) {
  // Reads as a[WHERE DELETE]: the field part is harmless, and the write is found only if the walk
  // goes into the filter of a later part.
  Idiom filtered({Part(Part::Field{Ident{"a"}}), Part(Part::Where{deleting()})});
  Idiom started({Part(Part::Start{creating()})});
  Idiom method({Part(Part::Field{Ident{"a"}}), Part(Part::Method{"push", {creating()}})});
  // The control for the three paths above: the same kind of tree with nothing computed in it must
  // not count as writing.
  Idiom plain({Part(Part::Field{Ident{"a"}}), Part(Part::All{})});
  Object obj;
  obj.entries.emplace("a", num(1));
  // One entry reads and one writes, so the object counts as writing only if a single writing entry
  // is enough.
  obj.entries.emplace("b", creating());
  const std::vector<ValueCase> cases = {
      {"NONE", Value(), false},
      {"a number", num(1), false},
      {"an empty array", Value(Array{}), false},
      {"an array holding a CREATE", Value(Array{{num(1), creating()}}), true},
      {"an object holding a CREATE", Value(obj), true},
      {"a path with a DELETE filter", Value(filtered), true},
      {"a path starting at a CREATE", Value(started), true},
      {"a path calling a method with a CREATE", Value(method), true},
      {"a plain path", Value(plain), false},
      {"a built-in call over literals", call("string::len", {num(1)}), false},
      {"a built-in call over a CREATE", call("string::len", {creating()}), true},
      {"a custom call over literals", custom("f", {num(1)}), true},
      {"a script call", Value(Function(Function::Script{Script{"return 1"}, {}})), true},
      {"a cast of a CREATE", Value(Cast{Kind(Kind::Any{}), creating()}), true},
      {"a future of a CREATE", Value(Future{Block({Entry(CreateStatement{})})}), true},
      {"a parameter", par("x"), false},
      {"a block with a CREATE", Value(Block({Entry(num(1)), Entry(CreateStatement{})})), true},
      {"a block with a THROW of a CREATE", Value(Block({Entry(ThrowStatement{creating()})})), true},
      {"an IF subquery writing in ELSE only", sub(ifelse({{Value(true), num(1)}}, creating())), true},
      {"an IF subquery without ELSE", sub(ifelse({{Value(true), num(1)}})), false},
      {"a RETURN subquery", sub(OutputStatement{creating(), {}}), true},
      {"a SELECT subquery of literals and paths", sub(select({single(Value(plain))}, {Value(Table{"t"})}, Value(plain))), false},
      {"a SELECT subquery with a CREATE in WHERE", sub(select({all()}, {Value(Table{"t"})}, creating())), true},
      {"DEFINE and REMOVE subqueries", Value(Array{{sub(DefineStatement{}), sub(RemoveStatement{})}}), true},
      {"1 + CREATE", plus(num(1), creating()), true},
      {"1 + $x", plus(num(1), par("x")), false},
      {"a model call over a CREATE", Value(Model{"m", "1", {creating()}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_writeable(c.value), c.expected);
  }
}

// Each place a value is computed, once holding a read and once a write: the read must pass and
// the write must be found.
TEST(ValueWriteable, EveryComputedPartIsWalked) {
  // A record id with a plain number or text key has nothing to compute; an array or object key
  // does, so the value under test goes inside the key.
  const auto in_id = [](Value v) { return Value(Thing{"k", Id(Array{{std::move(v)}})}); };
  const auto in_object_id = [](Value v) {
    Object key;
    key.entries.emplace("a", std::move(v));
    return Value(Thing{"k", Id(std::move(key))});
  };
  const auto in_range = [](Value v) {
    // The begin bound is the plain id 1, so the value under test sits in the end bound alone.
    return Value(Range{"k", Bound(Bound::Included{Id(std::int64_t{1})}), Bound(Bound::Excluded{Id(Array{{std::move(v)}})})});
  };
  const auto in_edges = [](Value v) { return Value(Edges{Dir::Out, Thing{"k", Id(Array{{std::move(v)}})}, {}}); };
  const auto in_cast = [](Value v) { return Value(Cast{Kind(Kind::Any{}), std::move(v)}); };
  const auto in_future = [](Value v) { return Value(Future{Block({Entry(std::move(v))})}); };
  // Turns a function that sets one clause into a function from a value to a finished sub-query.
  // The returned lambda holds its own copy of `place`, because it is called long after select_with
  // has returned.
  const auto select_with = [](auto place) {
    return [place](Value v) {
      SelectStatement s = select_all_from_t();
      place(s, std::move(v));
      return sub(std::move(s));
    };
  };
  const auto path_of = [](Value v) { return Idiom({Part(Part::Start{std::move(v)})}); };
  // The same idea for a step along a graph edge: the clause is set on the step first, and the step
  // is then moved into a path behind the plain field `a`.
  const auto in_graph = [](auto place) {
    return [place](Value v) {
      Graph g;
      g.dir = Dir::Out;
      place(g, std::move(v));
      return Value(Idiom({Part(Part::Field{Ident{"a"}}), Part(std::move(g))}));
    };
  };
  using Place = std::function<Value(Value)>;
  // std::function gives the differently typed lambdas one element type. Some of them refer to
  // path_of by reference, which holds because the table and path_of live in the same test body.
  const std::vector<std::pair<const char*, Place>> places = {
      {"a record id's array key", in_id},
      {"a record id's object key", in_object_id},
      {"a range's bound", in_range},
      {"an edge's record id", in_edges},
      {"a cast", in_cast},
      {"a future", in_future},
      {"a RETURN's FETCH", [&](Value v) { return sub(OutputStatement{num(1), Fetchs{{Fetch{path_of(std::move(v))}}}}); }},
      {"a SELECT's LIMIT", select_with([](SelectStatement& s, Value v) { s.limit = Limit{std::move(v)}; })},
      {"a SELECT's START", select_with([](SelectStatement& s, Value v) { s.start = Start{std::move(v)}; })},
      {"a SELECT's ORDER", select_with([&](SelectStatement& s, Value v) { s.order = Orders{{Order{path_of(std::move(v))}}}; })},
      {"a SELECT's SPLIT", select_with([&](SelectStatement& s, Value v) { s.split = Splits{{Split{path_of(std::move(v))}}}; })},
      {"a SELECT's GROUP", select_with([&](SelectStatement& s, Value v) { s.group = Groups{{Group{path_of(std::move(v))}}}; })},
      {"a SELECT's FETCH", select_with([&](SelectStatement& s, Value v) { s.fetch = Fetchs{{Fetch{path_of(std::move(v))}}}; })},
      {"a SELECT's OMIT", select_with([&](SelectStatement& s, Value v) { s.omit = Idioms{{path_of(std::move(v))}}; })},
      {"a field's alias", select_with([&](SelectStatement& s, Value v) {
         // Added beside the star field. The projected value is the literal 1, so only the alias
         // path can make the statement write.
         s.expr.fields.push_back(Field(Field::Single{num(1), path_of(std::move(v))}));
       })},
      {"a graph step's WHERE", in_graph([](Graph& g, Value v) { g.cond = Cond{std::move(v)}; })},
      {"a graph step's field", in_graph([](Graph& g, Value v) { g.expr.fields.push_back(single(std::move(v))); })},
      {"a graph step's LIMIT", in_graph([](Graph& g, Value v) { g.limit = Limit{std::move(v)}; })},
      {"a graph step's START", in_graph([](Graph& g, Value v) { g.start = Start{std::move(v)}; })},
      {"a graph step's ORDER", in_graph([&](Graph& g, Value v) { g.order = Orders{{Order{path_of(std::move(v))}}}; })},
      {"a function's argument", [](Value v) { return call("string::len", {std::move(v)}); }},
      {"an object literal", [](Value v) {
         Object o;
         o.entries.emplace("a", std::move(v));
         return Value(std::move(o));
       }},
      {"a list literal", [](Value v) { return Value(Array{{num(1), std::move(v)}}); }},
  };
  for (const auto& [name, place] : places) {
    SCOPED_TRACE(name);
    // The read is itself a sub-query, not a literal, so a walk that took every sub-query for a
    // write would fail here, as would one that refused the place outright.
    EXPECT_FALSE(value_writeable(place(sub(select_all_from_t())))) << "a read there reads";
    EXPECT_TRUE(value_writeable(place(creating()))) << "a write there writes";
    EXPECT_TRUE(value_writeable(place(custom("f", {})))) << "a custom call there may write";
  }
}

TEST(ValueWriteable, DeepNestingNeedsNoDeepStack) {
  // Far deeper than any parse allows; the walk keeps its own list, so this does not recurse.
  constexpr int kLevels = 20'000;
  // Two shapes are nested: `reads` becomes 1 + (1 + (1 + ...)), with no write at any level, and
  // `writes` becomes arrays around a single CREATE at the very bottom, so a right answer needs the
  // walk to get all the way down.
  Value reads = num(1);
  Value writes = creating();
  for (int i = 0; i < kLevels; ++i) {
    reads = plus(num(1), std::move(reads));
    Array outer;  // moved in: a braced list would copy the whole nest each time
    // Copying at each level would add up to 1 + 2 + ... + 20,000, about 200 million copied levels,
    // where moving does one step per level.
    outer.values.push_back(std::move(writes));
    writes = Value(std::move(outer));
  }
  EXPECT_FALSE(value_writeable(reads));
  EXPECT_TRUE(value_writeable(writes));
  // The static check must cope with the same depth; a sum of literals stays static however deeply
  // it is nested.
  EXPECT_TRUE(reads.is_static());
}

// A write counts wherever it stands: the CREATE comes last, after two reading entries. The FOR
// case loops over an empty array, so its DELETE would not run once, yet the block still counts as
// writing.
TEST(BlockWriteable, ByEntry) {
  const std::vector<std::pair<const char*, std::pair<Block, bool>>> cases = {
      {"empty", {Block(), false}},
      {"only the value 1", {Block({Entry(num(1))}), false}},
      {"only a THROW", {Block({Entry(ThrowStatement{num(1)})}), false}},
      {"BREAK and CONTINUE", {Block({Entry(BreakStatement{}), Entry(ContinueStatement{})}), false}},
      {"a CREATE anywhere", {Block({Entry(num(1)), Entry(SetStatement{"a", num(2)}), Entry(CreateStatement{})}), true}},
      {"a FOR with a DELETE in its body", {Block({Entry(foreach(Value(Array{}), {Entry(DeleteStatement{})}))}), true}},
      {"a SELECT projecting a custom call", {Block({Entry(select({single(custom("f", {}))}, {Value(Table{"t"})}))}), true}},
      {"a plain SELECT * FROM t", {Block({Entry(select_all_from_t())}), false}},
      {"an IF whose ELSE writes", {Block({Entry(ifelse({{Value(true), num(1)}}, creating()))}), true}},
      {"a RETURN of a CREATE", {Block({Entry(OutputStatement{creating(), {}})}), true}},
      {"DEFINE", {Block({Entry(DefineStatement{})}), true}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(block_writeable(c.first), c.second);
  }
}

// Static is a narrower question than not writing. A table, a parameter and a RETURN 1 sub-query
// all read, yet none is static, while 1 + 2 and a built-in call over literals are.
TEST(ValueIsStatic, ByVariant) {
  Object obj;
  obj.entries.emplace("a", num(1));
  const std::vector<ValueCase> cases = {
      {"NONE", Value(), true},
      {"NULL", Value(Value::Null{}), true},
      {"a string", Value(Strand{"x"}), true},
      {"an empty array", Value(Array{}), true},
      {"an empty object", Value(Object{}), true},
      {"an object of literals", Value(obj), true},
      {"an array holding a record id", Value(Array{{num(1), Value(Thing{"t", Id(std::int64_t{1})})}}), false},
      {"an array holding a parameter", Value(Array{{par("x")}}), false},
      {"1 + 2", plus(num(1), num(2)), true},
      {"1 + $x", plus(num(1), par("x")), false},
      {"a built-in call over literals", call("math::abs", {num(1)}), true},
      {"a custom call over literals", custom("f", {num(1)}), false},
      {"a table", Value(Table{"t"}), false},
      {"a subquery", sub(OutputStatement{num(1), {}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.is_static(), c.expected);
  }
}

}  // namespace engine_sql_ast_writeable_test
}  // namespace tolvane::sql

namespace tolvane::sql {
namespace engine_sql_ast_writeable_test {

// One entry stays on one line, with a semicolon after a statement but none after a bare value.
// From two entries on, each takes its own line and ends in a semicolon, values included: 1 and 2
// give "{\n1;\n2;\n}".
TEST(BlockDisplay, CompactForms) {
  const std::vector<std::pair<Block, std::string>> cases = {
      {Block(), "{}"},
      {Block({Entry(num(1))}), "{ 1 }"},
      {Block({Entry(BreakStatement{})}), "{ BREAK; }"},
      {Block({Entry(num(1)), Entry(num(2))}), "{\n1;\n2;\n}"},
      {Block({Entry(BreakStatement{}), Entry(ContinueStatement{})}), "{\nBREAK;\nCONTINUE;\n}"},
  };
  for (const auto& [block, text] : cases) {
    EXPECT_EQ(to_text(block).value(), text);
  }
}

TEST(ParamDisplay, PlainAndQuotedNames) {
  EXPECT_EQ(to_text(Param{Ident{"x"}}).value(), "$x");
  // A name with a hyphen is put in backticks, and the dollar sign stays outside them. Unquoted,
  // $a-b could be read as a subtraction.
  EXPECT_EQ(to_text(Param{Ident{"a-b"}}).value(), "$`a-b`");
}

}  // namespace engine_sql_ast_writeable_test
}  // namespace tolvane::sql
