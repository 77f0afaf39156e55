/*
 * Pins down how Value compares, copies, moves and is released. Small builders make integers,
 * texts, objects and long single-child chains, which the tests then copy, edit or drop before
 * comparing the result with what it should be. The deep tests pass their work to
 * run_on_small_stack, so building, copying and destruction all happen on that thread. Table-driven
 * tests cover equality, where the kind of an id matters but the kind of a number does not.
 */
#include "engine/sql/value/value.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"

namespace tolvane::sql {
namespace engine_sql_value_value_test {

Value integer(std::int64_t i) { return Value(Number(i)); }
Value text(std::string s) { return Value(Strand{std::move(s)}); }

// A repeated key keeps its last value, since insert_or_assign overwrites.
Object object(std::vector<std::pair<std::string, Value>> entries) {
  Object o;
  for (auto& [k, v] : entries) o.entries.insert_or_assign(k, std::move(v));
  return o;
}

// With a 512 KiB stack this leaves about 5 bytes a level (524288 / 100000), less than one return
// address on a 64-bit machine.
constexpr int kDeep = 100'000;

// Runs `body` on a thread with a 512 KiB stack: far too small for a recursion 100 000 levels deep,
// so the deep tests fail (crash) unless copying and releasing really are iterative.
void run_on_small_stack(std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  // The thread holds the address of body, a parameter of this function, so it must finish before
  // the function returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Builds from the inside out: 7 is wrapped depth times, so depth 2 gives [[7]] and depth 0 a bare
// 7. Moving v in keeps each step at constant cost; a copy would walk the whole chain each time.
Value deep_arrays(int depth) {
  Value v = integer(7);
  for (int i = 0; i < depth; ++i) {
    Array a;
    a.values.push_back(std::move(v));
    v = Value(std::move(a));
  }
  return v;
}

Value deep_objects(int depth) {
  Value v = integer(7);
  for (int i = 0; i < depth; ++i) {
    Object o;
    o.entries.emplace("k", std::move(v));
    v = Value(std::move(o));
  }
  return v;
}

// Walks down the single-child chain without recursion; returns the depth and the innermost value.
std::pair<int, const Value*> chain_depth(const Value& top) {
  int depth = 0;
  const Value* v = &top;
  while (true) {
    // Only a container with exactly one child continues the chain; an empty or wider one is
    // returned as the innermost value. The pointer leads into top, which must outlive it.
    if (const auto* a = std::get_if<Array>(v); a && a->values.size() == 1) {
      v = &a->values.front();
    } else if (const auto* o = std::get_if<Object>(v); o && o->entries.size() == 1) {
      v = &o->entries.begin()->second;
    } else {
      return {depth, v};
    }
    ++depth;
  }
}

TEST(Value, NoneAndNullAreDifferentVariants) {
  EXPECT_EQ(Value().index(), 0u);
  EXPECT_EQ(Value(Value::Null{}).index(), 1u);
  EXPECT_NE(Value(), Value(Value::Null{}));
  EXPECT_EQ(Value(), Value(Value::None{}));
  EXPECT_NE(integer(1), text("1"));
}

TEST(Value, ObjectKeysKeepUnsignedByteOrder) {
  Object o = object({{"b", integer(1)}, {"a", integer(2)}, {"B", integer(3)}});
  o.entries.emplace("\xc3\xa9t\xc3\xa9", integer(4));  // "été": its first byte is above 0x7F
  o.entries.emplace("z", integer(5));
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.entries) keys.push_back(k);
  // As a signed char 0xC3 is -61 and would sort before B (66); as unsigned it is 195 and comes
  // after z (122).
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "z", "\xc3\xa9t\xc3\xa9"}));
}

TEST(Value, CopiesAreIndependentAtEveryDepth) {
  Value source(object({{"list", Value(Array{{integer(1), Value(object({{"x", text("a")}}))}})},
                       {"n", integer(2)}}));
  Value copy = source;
  EXPECT_EQ(copy, source);

  // Change the copy deep inside: the source keeps its contents.
  auto& inner =
      std::get<Object>(std::get<Array>(std::get<Object>(copy).entries.at("list")).values.at(1))
          .entries.at("x");
  // inner refers into copy, so this writes through three nested containers. A copy that shared one
  // of them with source would change source too.
  inner = text("changed");
  EXPECT_EQ(std::get<Strand>(
                std::get<Object>(
                    std::get<Array>(std::get<Object>(source).entries.at("list")).values.at(1))
                    .entries.at("x"))
                .value,
            "a");
  EXPECT_NE(copy, source);

  // And the reverse.
  Value again = source;
  std::get<Object>(source).entries.erase("n");
  EXPECT_EQ(std::get<Object>(again).entries.count("n"), 1u);
}

TEST(Value, CopiesOfPathsRecordIdsAndBoxesAreIndependent) {
  Idiom path{{Part(Part::Field{Ident{"a"}}), Part(Part::Where{integer(1)}), Part(Part::All{})}};
  Value source(path);
  Value copy = source;
  // The edit reaches a value held by a path part, not by a container; path itself stays out of it
  // and serves as the reference.
  std::get<Part::Where>(std::get<Idiom>(copy).parts.at(1)).value = integer(2);
  EXPECT_EQ(std::get<Idiom>(source), path);

  Value thing(Thing{"person", Id(object({{"a", integer(1)}}))});
  Value thing_copy = thing;
  std::get<Object>(std::get<Thing>(thing_copy).id).entries.clear();
  EXPECT_EQ(std::get<Object>(std::get<Thing>(thing).id).entries.size(), 1u);

  Value cast(Cast{Kind(Kind::Int{}), text("5")});
  Value cast_copy = cast;
  // Each box must own its own Cast; with a shared one, the assignment below would turn both values
  // into 6.
  EXPECT_NE(&*std::get<Box<Cast>>(cast), &*std::get<Box<Cast>>(cast_copy));
  std::get<Box<Cast>>(cast_copy)->value = text("6");
  EXPECT_EQ(std::get<Box<Cast>>(cast)->value, text("5"));
}

TEST(Value, StatementsCopyDeeply) {
  SelectStatement select;
  select.what.values.push_back(Value(Table{"person"}));
  select.cond =
      Cond{Value(Expression(Expression::Binary{Value(Idiom{{Part(Part::Field{Ident{"age"}})}}),
                                               Operator(Operator::MoreThan{}), integer(18)}))};
  Value source{Subquery(select)};
  Value copy = source;
  auto& copied = std::get<SelectStatement>(*std::get<Box<Subquery>>(copy));
  ASSERT_TRUE(copied.cond.has_value());
  // One edit alters a value deep in an existing clause, the next adds a clause; select, copied
  // into source earlier, shows that neither reached the original.
  std::get<Expression::Binary>(*std::get<Box<Expression>>(copied.cond->value)).r = integer(21);
  copied.limit = Limit{integer(1)};
  const auto& original = std::get<SelectStatement>(*std::get<Box<Subquery>>(source));
  EXPECT_EQ(original, select);
  EXPECT_FALSE(original.limit.has_value());

  // An absent clause stays absent; a query of statements copies statement by statement.
  Value query(Query{Statements({Statement(select), Statement(BeginStatement{})})});
  Value query_copy = query;
  EXPECT_EQ(query_copy, query);
  EXPECT_FALSE(
      std::get<SelectStatement>(std::get<Query>(query_copy).value.statements[0]).order.has_value());
}

TEST(Value, RegexCopiesShareTheCompiledProgram) {
  auto regex = Regex::compile("^a+b$");
  ASSERT_TRUE(regex.has_value());
  Value source(*regex);
  regex.reset();
  const auto* program = std::get<Regex>(source).handle().get();
  // Dropping the local handle leaves source as the only owner, so the counts below start from 1.
  EXPECT_EQ(std::get<Regex>(source).handle().use_count(), 1);
  {
    Value copy = source;
    EXPECT_EQ(std::get<Regex>(copy).handle().get(), program);
    EXPECT_EQ(std::get<Regex>(source).handle().use_count(), 2);
    EXPECT_EQ(copy, source);
    Value nested(Array{{copy, copy}});
    Value nested_copy = nested;
    EXPECT_EQ(std::get<Regex>(std::get<Array>(nested_copy).values[1]).handle().get(), program);
    // source and copy hold one each, nested two and nested_copy two, which makes 6; the
    // temporaries in the initializer list are already gone.
    EXPECT_EQ(std::get<Regex>(source).handle().use_count(), 6);
  }
  EXPECT_EQ(std::get<Regex>(source).handle().use_count(), 1);

  // The copy keeps matching after its source is gone.
  Value copy = source;
  source = Value();
  // PartialMatch does not anchor by itself, so it is the pattern's own ^ and $ that refuse abc for
  // the c after b.
  EXPECT_TRUE(RE2::PartialMatch("aab", std::get<Regex>(copy).compiled()));
  EXPECT_FALSE(RE2::PartialMatch("abc", std::get<Regex>(copy).compiled()));
  EXPECT_EQ(std::get<Regex>(copy).pattern(), "^a+b$");
  EXPECT_FALSE(Regex::compile("(").has_value());
}

TEST(Value, DeeplyNestedArraysAreCopiedAndReleasedWithoutRecursion) {
  run_on_small_stack([] {
    Value v = deep_arrays(kDeep);
    Value copy = v;
    auto [depth, innermost] = chain_depth(copy);
    EXPECT_EQ(depth, kDeep);
    EXPECT_EQ(*innermost, integer(7));
    v = Value();     // releases the source
    copy = Value();  // and the copy
  });
}

TEST(Value, DeeplyNestedObjectsAreCopiedAndReleasedWithoutRecursion) {
  run_on_small_stack([] {
    Value v = deep_objects(kDeep);
    Value copy = v;
    EXPECT_EQ(chain_depth(copy).first, kDeep);
    // v is measured after the copy, to show that copying left the source whole. Here both chains
    // are released by their destructors as the lambda ends, still on the small stack, not by
    // assignment.
    EXPECT_EQ(chain_depth(v).first, kDeep);
  });
}

// Rows of flat fields are released where they stand, deep chains through the pending list: a
// chain whose every level also holds such rows (and an empty list and record) mixes both.
TEST(Value, RowsOfFlatFieldsBesideDeepChainsAreReleasedWithoutRecursion) {
  run_on_small_stack([] {
    // The record id and the name exceed the usual inline buffer of std::string (15 characters in
    // libstdc++), so they own heap memory that release has to free.
    const Value row(object({{"id", Value(Thing{"person", Id(std::string("a_record_id_past_sso"))})},
                            {"name", text("a name longer than the short buffer")},
                            {"n", integer(3)}}));
    Value v = integer(7);
    for (int i = 0; i < kDeep; ++i) {
      Array level;
      level.values.push_back(row);
      level.values.push_back(Value(Array{}));
      // The chain sits at index 2 of 4, with flat items on either side, so a release that stopped
      // after the nested child would miss the last one.
      level.values.push_back(std::move(v));
      level.values.push_back(Value(object({{"only", text("flat items in here as well")}})));
      v = Value(std::move(level));
    }
    Value copy = v;
    v = Value();
    EXPECT_EQ(std::get<Array>(copy).values.front(), row);
    EXPECT_EQ(std::get<Array>(copy).values.back(), Value(object({{"only", text("flat items in here as well")}})));
    copy = Value();
    Array rows{std::vector<Value>(1000, row)};
    Value list(std::move(rows));
    list = Value();
  });
}

// Record ids whose ids are arrays, each holding the next: a Thing is walked like a container
// unless its id is a number, a text or a generated one.
TEST(Value, DeepRecordIdChainsAreCopiedAndReleasedWithoutRecursion) {
  run_on_small_stack([] {
    Value v = Value(Thing{"t", Id(std::string("leaf"))});
    for (int i = 0; i < kDeep; ++i) {
      Array a;
      a.values.push_back(std::move(v));
      // Each round adds two layers, an array and the record id around it, so the nesting reaches
      // twice kDeep.
      v = Value(Thing{"t", Id(std::move(a))});
    }
    Value copy = v;
    v = Value();
    copy = Value();
  });
}

TEST(Value, DeepExpressionChainsAreReleasedWithoutRecursion) {
  run_on_small_stack([] {
    // 1 + (1 + (1 + ...)): nesting through boxed expressions rather than containers.
    Value v = integer(1);
    for (int i = 0; i < kDeep; ++i)
      v = Value(
          Expression(Expression::Binary{integer(1), Operator(Operator::Add{}), std::move(v)}));
    Value copy = v;
    int depth = 0;
    // Follows the right operand, where each round put the previous chain; the left one is a plain
    // 1. The loop ends at the innermost 1.
    for (const Value* p = &copy; std::holds_alternative<Box<Expression>>(*p); ++depth)
      p = &std::get<Expression::Binary>(*std::get<Box<Expression>>(*p)).r;
    EXPECT_EQ(depth, kDeep);
  });
}

TEST(Value, DeepValuesInsideStatementsAreReleasedWithoutRecursion) {
  run_on_small_stack([] {
    // Values nest through records here: a subquery whose condition holds a subquery, and so on.
    Value v = integer(1);
    // A tenth of kDeep is 10000 levels, about 52 bytes of stack each, still too little for a
    // recursive release.
    for (int i = 0; i < kDeep / 10; ++i) {
      SelectStatement select;
      select.cond = Cond{std::move(v)};
      // A short array chain in a second clause makes the release branch at every level.
      select.what.values.push_back(deep_arrays(5));
      v = Value(Subquery(std::move(select)));
    }
    Value copy = v;
    EXPECT_TRUE(std::holds_alternative<Box<Subquery>>(copy));
  });
}

TEST(Value, MovedFromValueIsNoneAndSelfNestedMovesAreSound) {
  Value a(Array{{text("x"), integer(2)}});
  Value b = std::move(a);
  EXPECT_EQ(a, Value());  // NOLINT: the moved-from state is specified
  EXPECT_EQ(std::get<Array>(b).values.size(), 2u);

  // Assigning a value its own child.
  b = std::move(std::get<Array>(b).values[0]);
  EXPECT_EQ(b, text("x"));
  Value c(Array{{Value(Array{{integer(3)}})}});
  // A child lives inside the value being assigned, so both the move above and this copy must take
  // the child before the old array is destroyed; the other order would read freed memory.
  c = std::get<Array>(c).values[0];  // copy from a child
  EXPECT_EQ(c, Value(Array{{integer(3)}}));
}

// Move assignment into a value with nothing nested (released in place) and into one holding
// values (released through the pending list): the target takes the source, the source is None.
TEST(Value, MoveAssignmentOverEveryKindOfTarget) {
  const auto nested = [] { return Value(Array{{text("a"), Value(object({{"b", integer(1)}}))}}); };
  const auto record = [] { return Value(Thing{"person", Id(std::string("a_record_id_past_sso"))}); };
  const auto record_of_array = [] { return Value(Thing{"t", Id(Array{{integer(1), text("x")}})}); };
  // Factories instead of values: each case builds a fresh target and source, so what the move
  // leaves behind cannot reach another case.
  struct Case {
    const char* what;
    std::function<Value()> target;
    std::function<Value()> source;
  };
  const Case cases[] = {
      {"none over none", [] { return Value(); }, [] { return Value(); }},
      {"a number over none", [] { return Value(); }, [] { return integer(7); }},
      {"nested over none", [] { return Value(); }, nested},
      {"nested over a text", [] { return text("a text longer than the small-string room"); }, nested},
      {"a text over nested", nested, [] { return text("x"); }},
      {"nested over nested", nested, [&] { return Value(Array{{nested(), nested()}}); }},
      {"a record over a record", record, record_of_array},
      {"a record of an array id over one", record_of_array, record},
      {"nested over an empty list", [] { return Value(Array{}); }, nested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value target = c.target();
    Value source = c.source();
    const Value expected = source;
    target = std::move(source);
    EXPECT_EQ(target, expected);
    EXPECT_EQ(source, Value());  // NOLINT: the moved-from state is specified
  }
}

TEST(Value, RecordIdEquality) {
  struct Case {
    const char* what;
    Thing a;
    Thing b;
    bool equal;
  };
  // The kind of id counts, so the number 1 and the text 1 differ. Generated ids are compared as
  // the kind asked for, before an id is made, which is why two Ulid requests are equal.
  const Case cases[] = {
      {"same table and id", {"person", Id(std::int64_t{1})}, {"person", Id(std::int64_t{1})}, true},
      {"other table", {"person", Id(std::int64_t{1})}, {"animal", Id(std::int64_t{1})}, false},
      {"number against text", {"t", Id(std::int64_t{1})}, {"t", Id(std::string("1"))}, false},
      {"arrays of other lengths",
       {"t", Id(Array{{integer(1)}})},
       {"t", Id(Array{{integer(1), integer(2)}})},
       false},
      {"arrays in other order",
       {"t", Id(Array{{integer(1), integer(2)}})},
       {"t", Id(Array{{integer(2), integer(1)}})},
       false},
      {"equal objects",
       {"t", Id(object({{"a", integer(1)}}))},
       {"t", Id(object({{"a", integer(1)}}))},
       true},
      {"generated ids of one kind", {"t", Id(Gen::Ulid)}, {"t", Id(Gen::Ulid)}, true},
      {"generated ids of two kinds", {"t", Id(Gen::Ulid)}, {"t", Id(Gen::Uuid)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(Value, RangeBoundsOfDifferentFormsAreUnequal) {
  const Bound included(Bound::Included{Id(std::int64_t{1})});
  EXPECT_NE(included, Bound(Bound::Excluded{Id(std::int64_t{1})}));
  EXPECT_NE(included, Bound(Bound::Included{Id(std::string("1"))}));
  EXPECT_EQ(included, Bound(Bound::Included{Id(std::int64_t{1})}));
  EXPECT_EQ(Bound(Bound::Unbounded{}), Bound(Bound::Unbounded{}));
  Range a{"t", included, Bound(Bound::Unbounded{})};
  Range b{"t", included, Bound(Bound::Excluded{Id(std::int64_t{9})})};
  EXPECT_NE(Value(a), Value(b));
  // Two separate Values with the same content, so equality cannot rest on a shared box.
  EXPECT_EQ(Value(a), Value(a));
}

TEST(Value, NumbersCompareAcrossKinds) {
  const Decimal one = *Decimal::from_parts(1, 0, 0, false, 0);
  // The last argument is the scale: 10 at scale 1 is 1.0, and 1 at scale 1 is 0.1.
  const Decimal one_point_zero = *Decimal::from_parts(10, 0, 0, false, 1);
  const Decimal tenth = *Decimal::from_parts(1, 0, 0, false, 1);
  const Decimal minus_zero = *Decimal::from_parts(0, 0, 0, true, 3);
  // A quiet NaN with a payload of 1. In the rows below NaNs are equal when their bits agree, while
  // 0.0 and -0.0 are equal though their bits differ.
  const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000001});
  struct Case {
    const char* what;
    Number a;
    Number b;
    bool equal;
  };
  // The double nearest 0.1 is not exactly a tenth, yet its row expects it to equal the decimal.
  // The most negative int is built from a middle word of 2^31, which stands for 2^31 * 2^32 =
  // 2^63, then negated.
  const Case cases[] = {
      {"int and float", Number(std::int64_t{1}), Number(1.0), true},
      {"int and decimal", Number(std::int64_t{1}), Number(one), true},
      {"decimal scales", Number(one), Number(one_point_zero), true},
      {"decimal and float", Number(tenth), Number(0.1), true},
      {"decimal zero signs", Number(minus_zero), Number(Decimal{}), true},
      {"float zero signs", Number(-0.0), Number(0.0), true},
      {"same not-a-number", Number(nan), Number(nan), true},
      {"other not-a-number", Number(nan), Number(std::numeric_limits<double>::quiet_NaN()), false},
      {"ints", Number(std::int64_t{1}), Number(std::int64_t{2}), false},
      {"most negative int", Number(INT64_MIN), Number(*Decimal::from_parts(0, 0x80000000u, 0, true, 0)), true},
      {"decimal against int", Number(tenth), Number(std::int64_t{0}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    // Checked bare and wrapped, so Value must not compare numbers by a rule of its own, such as
    // refusing different kinds.
    EXPECT_EQ(Value(c.a) == Value(c.b), c.equal) << c.what;
  }
}

TEST(Value, GeometryCoordinatesCompareAsFloats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Value(Geometry(geo::Point{-0.0, 1})), Value(Geometry(geo::Point{0.0, 1})));
  Value odd(Geometry(geo::Point{nan, 1}));
  // Unlike a NaN Number, a NaN coordinate is unequal even to itself, so comparing one object with
  // itself must not be cut short as true.
  EXPECT_NE(odd, odd);
}

}  // namespace engine_sql_value_value_test
}  // namespace tolvane::sql
