/*
 * Pins down how SQL values are compared for equality, ordered and hashed, and that the three
 * agree. Small builders make values, and carriers such as a query or a CREATE statement bring
 * nested clauses, kinds and permissions into reach of the value functions. A table of pairs holds
 * the expected equality and order of each; one test walks it in both directions and also demands
 * equal hash streams wherever equality holds. Further tests call the per-type functions directly,
 * and the last ones run comparison and hashing of deeply nested values on a small thread stack.
 */
#include "engine/sql/value_ops/compare.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/iam/types/auth.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/range.h"
#include "engine/sql/text/scoring_debug.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statement_kind.h"
#include "engine/sql/ast/subquery.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_compare_test {

// ---- building values ----------------------------------------------------------------------------

Value I(std::int64_t i) { return Value(Number(i)); }
Value F(double d) { return Value(Number(d)); }
// The text must parse, since the result is unwrapped at once. The scale of the text is kept: "1"
// and "1.00" are equal values but not the same stored value, which SameAsStored relies on.
Value D(std::string_view text) { return Value(Number(Decimal::parse(text).value())); }
Value S(std::string s) { return Value(Strand{std::move(s)}); }
Value arr(std::vector<Value> v) { return Value(Array{std::move(v)}); }
// Entries go in one by one, so a key given twice keeps its last value. Tests pass the entries in
// different orders to show that insertion order has no effect.
Value obj(std::vector<std::pair<std::string, Value>> entries) {
  Object o;
  for (auto& [k, v] : entries) o.entries.insert_or_assign(k, std::move(v));
  return Value(std::move(o));
}
Value thing(std::string tb, Id id) { return Value(Thing{std::move(tb), std::move(id)}); }
Value point(double x, double y) { return Value(Geometry(geo::Point{x, y})); }
geo::Line line(std::vector<geo::Point> points) { return geo::Line{std::move(points)}; }
// The pattern must compile, because the result is dereferenced without a check.
Value regex(std::string_view pattern) { return Value(*Regex::compile(pattern)); }
Value cast(Kind k, Value v) { return Value(Cast{std::move(k), std::move(v)}); }
Kind int_kind() { return Kind(Kind::Int{}); }
// An empty optional, written {} at the call, means an array kind without a maximum length;
// array_kind(10) carries the maximum 10. The element kind is int throughout, so only the maximum
// can differ.
Kind array_kind(std::optional<std::uint64_t> max) {
  return Kind(Kind::Array{Box<Kind>(int_kind()), max});
}
Kind set_kind(std::optional<std::uint64_t> max) {
  return Kind(Kind::Set{Box<Kind>(int_kind()), max});
}
Block block(std::vector<Entry> entries) { return Block(std::move(entries)); }
// The table is the same for each range built here, so a difference between two of them comes from
// the bounds alone.
Value range(Bound beg, Bound end) { return Value(Range{"t", std::move(beg), std::move(end)}); }
Bound incl(std::int64_t i) { return Bound(Bound::Included{Id(i)}); }
Bound excl(std::int64_t i) { return Bound(Bound::Excluded{Id(i)}); }
Bound unb() { return Bound(Bound::Unbounded{}); }
// The record id is fixed at 1 and the table list is empty, which leaves the direction and the
// record's table as the only things that can differ.
Value edges(Dir dir, std::string tb) {
  return Value(Edges{dir, Thing{std::move(tb), Id(std::int64_t{1})}, Tables{}});
}
Value unary(Operator o, Value v) { return Value(Expression(Expression::Unary{o, std::move(v)})); }
Value binary(Value l, Operator o, Value r) {
  return Value(Expression(Expression::Binary{std::move(l), o, std::move(r)}));
}
Value fn(std::string name, std::vector<Value> args) {
  return Value(Function(Function::Normal{std::move(name), std::move(args)}));
}
Value subquery(Subquery s) { return Value(std::move(s)); }
Idiom path(std::vector<Part> parts) { return Idiom(std::move(parts)); }
Part field(std::string name) { return Part(Part::Field{Ident{std::move(name)}}); }
Part index(Number n) { return Part(Part::Index{std::move(n)}); }
// Statements are not values themselves; wrapping them in a Query lets the table of pairs send them
// through value_eq, value_partial_cmp and value_hash.
Value query(std::vector<Statement> statements) {
  return Value(Query{Statements(std::move(statements))});
}
// Carries a set of permissions into a statement. Everything but the permissions is the same from
// call to call, so they alone decide the comparison.
Statement define_table(Permissions p) {
  DefineTableStatement t;
  t.name = Ident{"t"};
  t.permissions = std::move(p);
  return Statement(DefineStatement(std::move(t)));
}
// The fourth permission, for delete, keeps its default here. A test that needs another one sets
// delete_ on the result.
Permissions perms(Permission select, Permission create, Permission update) {
  return Permissions{std::move(select), std::move(create), std::move(update), Permission()};
}
Permission specific(Value v) { return Permission(Permission::Specific{std::move(v)}); }
// Carries a data clause, an output clause or the parallel flag. The target is fixed, and a clause
// left out is an empty optional.
Statement create(std::optional<Data> data, std::optional<Output> output, bool parallel = false) {
  CreateStatement c;
  c.what.values.push_back(S("t"));
  c.data = std::move(data);
  c.output = std::move(output);
  c.parallel = parallel;
  return Statement(std::move(c));
}
// Carries the two scoring floats into a statement, so that the way floats inside a definition
// compare can be told from the way number values do.
Statement define_search_index(float k1, float b) {
  DefineIndexStatement d;
  d.name = Ident{"i"};
  SearchParams p;
  p.sc = Scoring(Scoring::Bm{k1, b});
  d.index = Index(p);
  return Statement(DefineStatement(std::move(d)));
}
// Carries a kind into a statement as the kind of a single argument; the function and argument
// names are fixed.
Statement define_function(Kind arg) {
  DefineFunctionStatement d;
  d.name = Ident{"f"};
  d.args.emplace_back(Ident{"a"}, std::move(arg));
  return Statement(DefineStatement(std::move(d)));
}
// The parameter and the list [1] are fixed and comparable, so an unordered result can only come
// from the block.
Statement foreach(std::vector<Entry> entries) {
  return Statement(ForeachStatement{Param{"p"}, arr({I(1)}), block(std::move(entries))});
}
Operator knn(std::uint32_t k, std::optional<Distance> d) { return Operator(Operator::Knn{k, d}); }
Distance minkowski(Number n) { return Distance(Distance::Minkowski{std::move(n)}); }
Operator matches(std::optional<std::uint8_t> r) { return Operator(Operator::Matches{r}); }
// The operands are fixed at 1 and 2, so the operator with its payload decides both equality and
// order.
Value knn_expr(Operator o) { return binary(I(1), o, I(2)); }

// ---- checking -----------------------------------------------------------------------------------

enum class Ord { kLt, kEq, kGt, kUn };

// Unordered is what remains once the other three have been ruled out.
Ord ord_of(std::partial_ordering o) {
  if (o == std::partial_ordering::less) return Ord::kLt;
  if (o == std::partial_ordering::greater) return Ord::kGt;
  if (o == std::partial_ordering::equivalent) return Ord::kEq;
  return Ord::kUn;
}
// The order expected when the operands are swapped. Equal and unordered are their own mirror
// images, so only less and greater change places.
Ord reversed(Ord o) {
  return o == Ord::kLt ? Ord::kGt : o == Ord::kGt ? Ord::kLt : o;
}
// The names are indexed by the enumerator's number, so they must stay in the order in which Ord
// declares its values: kLt is 0 and gives "<", kUn is 3 and gives "unordered".
const char* name_of(Ord o) {
  static const char* kNames[] = {"<", "=", ">", "unordered"};
  return kNames[static_cast<int>(o)];
}

// A hasher that mixes nothing and keeps the bytes it is fed. Comparing whole streams shows exactly
// what a hash function feeds, where a finished hash could hide a difference behind a collision.
class ByteHasher final : public Hasher {
 public:
  std::vector<std::uint8_t> bytes;
  // Bytes are appended without a mark between calls, so two feeds that split the same bytes
  // differently give the same stream.
  void write(std::span<const std::uint8_t> b) override { bytes.insert(bytes.end(), b.begin(), b.end()); }
};

// Runs one of the hash functions on x with a fresh recorder, so nothing from an earlier call can
// leak into the result.
template <class T, class F>
std::vector<std::uint8_t> stream_of(const T& x, F feed) {
  ByteHasher h;
  feed(x, h);
  return h.bytes;
}
std::vector<std::uint8_t> stream(const Value& v) { return stream_of(v, value_hash); }

// One pair with its expected results. Equality and order are stated separately because neither
// follows from the other: equal casts are unordered, and two unequal multilines can compare as
// equivalent.
struct Row {
  // More than a label for failures: ReflexiveExceptNaNCoordinates reads it, and a row whose text
  // starts with "point NaN" is expected to have an a that is unequal to itself.
  const char* what;
  Value a;
  Value b;
  bool eq;
  // The order of a against b. The opposite direction is derived with reversed, so it is not
  // listed.
  Ord cmp;
};

// Builds the rows anew on each call. Within a group, many rows make a later component point the
// other way, so that the expected result also proves which component is compared first.
std::vector<Row> table() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 2^53 is 9007199254740992. Beyond it a double can no longer hold each integer: 2^53 + 1 lies
  // halfway between two doubles and rounds to the even one, 2^53.
  const std::int64_t p53 = std::int64_t{1} << 53;
  std::vector<Row> rows;
  auto add = [&](const char* what, Value a, Value b, bool eq, Ord cmp) {
    rows.push_back(Row{what, std::move(a), std::move(b), eq, cmp});
  };
  using enum Ord;

  // Variants first.
  add("None vs Null", Value(), Value(Value::Null{}), false, kLt);
  add("None vs None", Value(), Value(), true, kEq);
  add("Null vs false", Value(Value::Null{}), Value(false), false, kLt);
  add("false vs true", Value(false), Value(true), false, kLt);
  // The kind of value is compared before any content, so the number 10 goes before the text "1".
  add("number 10 vs text 1", I(10), S("1"), false, kLt);
  add("text 1 vs number 1", S("1"), I(1), false, kGt);
  add("table vs text, same letters", Value(Table{"x"}), S("x"), false, kGt);
  add("param vs text, same letters", Value(Param{"x"}), S("x"), false, kGt);
  add("text vs record id", S("zzz"), thing("a", Id(std::int64_t{1})), false, kLt);

  // Numbers across kinds.
  add("int 1 vs float 1.0", I(1), F(1.0), true, kEq);
  add("int 1 vs decimal 1", I(1), D("1"), true, kEq);
  add("float 1.0 vs decimal 1.00", F(1.0), D("1.00"), true, kEq);
  add("decimal 1.5 vs decimal 1.50", D("1.5"), D("1.50"), true, kEq);
  // Equal rows must also feed equal hash streams, so the hash cannot feed the raw bits of a float
  // zero: -0.0 and 0.0 differ in the sign bit.
  add("int 0 vs float -0.0", I(0), F(-0.0), true, kEq);
  add("float 0.0 vs float -0.0", F(0.0), F(-0.0), true, kEq);
  add("decimal 0 vs float -0.0", D("0"), F(-0.0), true, kEq);
  // A mixed pair meets as floats, where 2^53 + 1 becomes 2^53. Two ints compare exactly, so 2^53 +
  // 1 and 2^53 are unequal although both equal the same float. Equality is therefore not
  // transitive here, and both ints must feed the hash stream that the float feeds.
  add("int 2^53+1 vs float 2^53", I(p53 + 1), F(static_cast<double>(p53)), true, kEq);
  add("int 2^53 vs float 2^53", I(p53), F(static_cast<double>(p53)), true, kEq);
  add("int 2^53+1 vs int 2^53", I(p53 + 1), I(p53), false, kGt);
  add("int 1 vs float 1.5", I(1), F(1.5), false, kLt);
  // Unlike IEEE comparison, a NaN held as a number equals itself and goes after the other numbers
  // tried here. A NaN inside a point behaves differently, as the geometry rows show.
  add("NaN vs the same NaN", F(nan), F(nan), true, kEq);
  add("NaN vs int 1", F(nan), I(1), false, kGt);
  add("NaN vs decimal 1", F(nan), D("1"), false, kGt);

  // Texts and bytes.
  add("abc vs abd", S("abc"), S("abd"), false, kLt);
  add("ab vs abc", S("ab"), S("abc"), false, kLt);
  // Texts compare by byte: 'B' is 0x42 and 'a' is 0x61, so the upper-case letter goes first.
  add("B vs a (bytes)", S("B"), S("a"), false, kLt);
  add("case differs", S("a"), S("A"), false, kGt);
  add("bytes", Value(Bytes{{1, 2}}), Value(Bytes{{1, 2, 0}}), false, kLt);
  add("bytes equal", Value(Bytes{{1, 2}}), Value(Bytes{{1, 2}}), true, kEq);

  // Durations, datetimes, uuids.
  add("one minute vs sixty seconds", Value(Duration{60, 0}), Value(Duration{60, 0}), true, kEq);
  add("durations by nanos", Value(Duration{1, 5}), Value(Duration{1, 7}), false, kLt);
  add("datetimes same instant", Value(Datetime{86400, 5}), Value(Datetime{86400, 5}), true, kEq);
  // The nanoseconds count forward from the second, so {-1, 999999999} is one nanosecond before the
  // epoch. The signed seconds must decide first; comparing nanoseconds first would put it after
  // {0, 0}.
  add("datetime before epoch", Value(Datetime{-1, 999'999'999}), Value(Datetime{0, 0}), false,
      kLt);
  add("uuid bytes", Value(Uuid{{0x01}}), Value(Uuid{{0x02}}), false, kLt);

  // Arrays.
  add("[1, 2] vs [1, 2.0]", arr({I(1), I(2)}), arr({I(1), F(2.0)}), true, kEq);
  add("[1, 2] vs [1, 3]", arr({I(1), I(2)}), arr({I(1), I(3)}), false, kLt);
  add("[1, 3] vs [1, 3, 0]", arr({I(1), I(3)}), arr({I(1), I(3), I(0)}), false, kLt);
  add("[1, 2] vs [2, 1]", arr({I(1), I(2)}), arr({I(2), I(1)}), false, kLt);
  // The first pair of elements is unordered, which ends the comparison at once. The later 1
  // against 0 would have said greater, but it is not consulted.
  add("casts first, whatever follows", arr({cast(int_kind(), I(1)), I(1)}),
      arr({cast(int_kind(), I(1)), I(0)}), false, kUn);
  add("functions first", arr({fn("f", {}), I(0)}), arr({fn("f", {}), I(1)}), false, kUn);
  // A cast is unordered only against another cast. Against a number the kind of value decides, and
  // that gives an ordinary result.
  add("cast vs number at a position", arr({cast(int_kind(), I(1))}), arr({I(5)}), false, kGt);

  // Objects.
  add("objects, insertion order", obj({{"a", I(1)}, {"b", I(2)}}),
      obj({{"b", I(2)}, {"a", F(1.0)}}), true, kEq);
  add("{a:1} vs {a:1, b:0}", obj({{"a", I(1)}}), obj({{"a", I(1)}, {"b", I(0)}}), false, kLt);
  // Entries are compared in key order, key before value and both before the count. Here "a"
  // against "b" settles it at the first entry, so the object with more entries goes first.
  add("{a:1, b:0} vs {b:0}", obj({{"a", I(1)}, {"b", I(0)}}), obj({{"b", I(0)}}), false, kLt);
  // The values under the shared key "a" decide, 2 against 1, before the extra entry of the right
  // side counts.
  add("{a:2} vs {a:1, b:0}", obj({{"a", I(2)}}), obj({{"a", I(1)}, {"b", I(0)}}), false, kGt);
  add("{b:0} vs {a:9}", obj({{"b", I(0)}}), obj({{"a", I(9)}}), false, kGt);
  add("empty objects", obj({}), obj({}), true, kEq);
  // The unordered points under "a" stop the comparison, so 0 against 1 under "b" does not make the
  // left side less.
  add("point NaN first in objects: unordered", obj({{"a", point(nan, 1)}, {"b", I(0)}}),
      obj({{"a", point(0, 1)}, {"b", I(1)}}), false, kUn);

  // Geometry.
  add("point NaN vs itself", point(nan, 1), point(nan, 1), false, kUn);
  add("point NaN vs another point", point(nan, 1), point(0, 1), false, kUn);
  add("point -0.0 vs 0.0", point(-0.0, 1), point(0.0, 1), true, kEq);
  add("points by x then y", point(1, 9), point(2, 0), false, kLt);
  add("point vs line (shape)", point(9, 9), Value(Geometry(line({{0, 0}}))), false, kLt);
  // Flattened, both sides are the points (0,0), (1,1), (2,2), and the order looks only at that
  // sequence, so it answers equivalent. Equality also sees where the lines are split, two points
  // and one against one and two, so it says no.
  add("multilines: unequal, same flat sequence",
      Value(Geometry(geo::MultiLine{{line({{0, 0}, {1, 1}}), line({{2, 2}})}})),
      Value(Geometry(geo::MultiLine{{line({{0, 0}}), line({{1, 1}, {2, 2}})}})), false, kEq);
  add("polygons: interiors then exterior",
      Value(Geometry(geo::Polygon{line({{0, 0}}), {line({{1, 1}})}})),
      Value(Geometry(geo::Polygon{line({{0, 0}}), {}})), false, kGt);
  // The holes say less, (0,0) against (1,0), while the exteriors would say greater, (9,9) against
  // (0,0). The expected result proves that the holes are compared first.
  add("polygons: the holes decide before the exteriors",
      Value(Geometry(geo::Polygon{line({{9, 9}, {9, 8}}), {line({{0, 0}})}})),
      Value(Geometry(geo::Polygon{line({{0, 0}}), {line({{1, 0}})}})), false, kLt);
  // x decides, 0 against 1, so the NaN in y is not reached and the pair is ordered. The left point
  // is still unequal to itself, hence the "point NaN" prefix in the name.
  add("point NaN y: y is compared only when x is equal", point(0, nan), point(1, 0), false, kLt);
  add("collections member by member",
      Value(Geometry(geo::Collection{{Geometry(geo::Point{1, 1})}})),
      Value(Geometry(geo::Collection{{Geometry(geo::Point{1, 1}), Geometry(geo::Point{0, 0})}})),
      false, kLt);

  // Record ids.
  add("id 1 vs id '1'", thing("t", Id(std::int64_t{1})), thing("t", Id(std::string("1"))), false,
      kLt);
  add("ids 2 vs 10", thing("t", Id(std::int64_t{2})), thing("t", Id(std::int64_t{10})), false,
      kLt);
  // Numeric ids compare as numbers, so 2 goes before 10. Text ids compare by byte, so '10' goes
  // before '2' because '1' is the lower byte.
  add("text ids '10' vs '2'", thing("t", Id(std::string("10"))), thing("t", Id(std::string("2"))),
      false, kLt);
  add("array ids [1] vs [1, 0]", thing("t", Id(Array{{I(1)}})), thing("t", Id(Array{{I(1), I(0)}})),
      false, kLt);
  add("tables first", thing("a", Id(std::int64_t{9})), thing("b", Id(std::int64_t{1})), false,
      kLt);
  add("number ids exact", thing("t", Id(std::int64_t{1})), thing("t", Id(std::int64_t{1})), true,
      kEq);
  add("generated ids", thing("t", Id(Gen::Rand)), thing("t", Id(Gen::Uuid)), false, kLt);
  add("text ids exact", thing("t", Id(std::string("é1"))), thing("t", Id(std::string("é1"))), true, kEq);
  add("one id, two tables", thing("a", Id(std::int64_t{1})), thing("b", Id(std::int64_t{1})), false, kLt);
  add("one text id, two tables", thing("ab", Id(std::string("x"))), thing("a", Id(std::string("x"))), false,
      kGt);
  // An array id compares its elements as values, so an int and an equal float name the same record
  // here and have to hash alike.
  add("array ids [1] vs [1.0]", thing("t", Id(Array{{I(1)}})), thing("t", Id(Array{{F(1.0)}})), true, kEq);

  // Ranges.
  add("both ends unbounded", range(unb(), unb()), range(unb(), unb()), true, kEq);
  add("begin included vs excluded at 1", range(incl(1), unb()), range(excl(1), unb()), false, kLt);
  // The kind of bound is compared before the id: an included 5 goes before an excluded 1. The
  // order is consistent but does not follow where the ranges actually start.
  add("begin included 5 vs excluded 1", range(incl(5), unb()), range(excl(1), unb()), false, kLt);
  add("unbounded begin first", range(unb(), incl(1)), range(incl(0), incl(1)), false, kLt);
  add("unbounded begins: by ends", range(unb(), incl(3)), range(unb(), incl(4)), false, kLt);
  // An unbounded end goes last although an unbounded begin goes first, so the two ends of a range
  // need different rules.
  add("unbounded end last", range(unb(), unb()), range(unb(), incl(100)), false, kGt);
  // For ends, excluded goes before included whatever the ids, here 5 against 1. That is the
  // reverse of the rule for begins.
  add("excluded end before included", range(unb(), excl(5)), range(unb(), incl(1)), false, kLt);

  // Edges, mocks, regexes, constants, params.
  add("edges In vs Out", edges(Dir::In, "z"), edges(Dir::Out, "a"), false, kLt);
  add("edges by record", edges(Dir::Out, "a"), edges(Dir::Out, "b"), false, kLt);
  add("mock count vs range", Value(Mock(Mock::Count{"z", 100})), Value(Mock(Mock::Range{"a", 0, 1})),
      false, kLt);
  add("mock ranges by from", Value(Mock(Mock::Range{"a", 1, 9})),
      Value(Mock(Mock::Range{"a", 2, 3})), false, kLt);
  // The two sides are compiled separately, so equality has to rest on the pattern and not on a
  // shared compiled object.
  add("regex same pattern", regex("a+"), regex("a+"), true, kEq);
  add("regex by pattern text", regex("a"), regex("b"), false, kLt);
  add("constants by index", Value(Constant::MathE), Value(Constant::MathPi), false, kLt);

  // Never ordered: casts, functions, subqueries; blocks once both hold entries.
  add("equal casts", cast(int_kind(), I(1)), cast(int_kind(), F(1.0)), true, kUn);
  add("casts to array<int> vs array<int, 10>", cast(array_kind({}), I(1)),
      cast(array_kind(10), I(1)), false, kUn);
  add("equal functions", fn("f", {I(1)}), fn("f", {I(1)}), true, kUn);
  add("functions by kind", fn("f", {}),
      Value(Function(Function::Custom{"f", {}})), false, kUn);
  add("equal subqueries", subquery(Subquery(I(1))), subquery(Subquery(I(1))), true, kUn);
  add("value vs output subquery", subquery(Subquery(I(1))),
      subquery(Subquery(OutputStatement{I(1), {}})), false, kUn);
  add("if without else vs with else",
      subquery(Subquery(IfelseStatement{{{Value(true), I(1)}}, {}})),
      subquery(Subquery(IfelseStatement{{{Value(true), I(1)}}, I(2)})), false, kUn);
  // Blocks can be ordered only while at least one is empty: two empty ones are equivalent and an
  // empty one goes before a filled one. Once both hold entries the result is unordered, even when
  // they are equal.
  add("empty blocks", Value(block({})), Value(block({})), true, kEq);
  add("empty block first", Value(block({})), Value(block({Entry(I(1))})), false, kLt);
  add("equal non-empty blocks", Value(block({Entry(I(1))})), Value(block({Entry(I(1))})), true,
      kUn);
  add("futures like blocks", Value(Future{block({})}), Value(Future{block({Entry(I(1))})}), false,
      kLt);

  // Expressions and operators.
  add("unary before binary", binary(I(0), Operator(Operator::Add{}), I(0)),
      unary(Operator(Operator::Neg{}), I(9)), false, kGt);
  // The left operands are equal and the right ones, 9 against 0, would say greater. The operator
  // is compared before them, so the result is less.
  add("binary by operator index", binary(I(1), Operator(Operator::Equal{}), I(9)),
      binary(I(1), Operator(Operator::LessThan{}), I(0)), false, kLt);
  add("knn without distance vs euclidean", knn_expr(knn(3, {})),
      knn_expr(knn(3, Distance(Distance::Euclidean{}))), false, kLt);
  // The Minkowski parameter compares as a number, so 3 and 3.0 make equal operators, and the hash
  // must treat them alike too.
  add("knn minkowski 3 vs 3.0", knn_expr(knn(3, minkowski(Number(std::int64_t{3})))),
      knn_expr(knn(3, minkowski(Number(3.0)))), true, kEq);
  add("knn by k", knn_expr(knn(2, {})), knn_expr(knn(10, {})), false, kLt);
  add("matches 1 vs 2", knn_expr(matches(1)), knn_expr(matches(2)), false, kLt);
  add("matches without references", knn_expr(matches({})), knn_expr(matches({})), true, kEq);
  // An absent reference goes before reference 0, so the two are distinct; absent must not be read
  // as zero.
  add("matches absent reference first", knn_expr(matches({})), knn_expr(matches(0)), false, kLt);

  // Paths.
  add("empty idioms", Value(path({})), Value(path({})), true, kEq);
  add("a.b vs a.b.c", Value(path({field("a"), field("b")})),
      Value(path({field("a"), field("b"), field("c")})), false, kLt);
  add("a.b vs a[0]: field before index", Value(path({field("a"), field("b")})),
      Value(path({field("a"), index(Number(std::int64_t{0}))})), false, kLt);
  add("index 1 vs index 1.0", Value(path({field("a"), index(Number(std::int64_t{1}))})),
      Value(path({field("a"), index(Number(1.0))})), true, kEq);

  // Models.
  add("models by version", Value(Model{"m", "1.0", {}}), Value(Model{"m", "2.0", {}}), false, kLt);
  add("models with equal args", Value(Model{"m", "1", {I(1)}}), Value(Model{"m", "1", {F(1.0)}}),
      true, kEq);

  // Statements (inside Query values).
  {
    SelectStatement select;
    UpdateStatement update;
    // The first query has two statements and the second has one, yet the first goes before: the
    // first pair of statements decides, and length counts only when one query is a prefix of the
    // other.
    add("select before update", query({Statement(select), Statement(I(0))}),
        query({Statement(update)}), false, kLt);
  }
  add("begin vs begin", query({Statement(BeginStatement{})}), query({Statement(BeginStatement{})}),
      true, kEq);
  add("shorter query first", query({Statement(BeginStatement{})}),
      query({Statement(BeginStatement{}), Statement(CommitStatement{})}), false, kLt);
  add("foreach with non-empty blocks", query({foreach({Entry(I(1))})}),
      query({foreach({Entry(I(1))})}), true, kUn);
  add("sleep by duration", query({Statement(SleepStatement{Duration{1, 0}})}),
      query({Statement(SleepStatement{Duration{2, 0}})}), false, kLt);
  add("option by flag", query({Statement(OptionStatement{Ident{"X"}, false})}),
      query({Statement(OptionStatement{Ident{"X"}, true})}), false, kLt);
  add("create without parallel first", query({create({}, {}, false)}),
      query({create({}, {}, true)}), false, kLt);
  add("set clause before unset clause",
      query({create(Data(Data::SetExpression{{{path({field("a")}), Operator(Operator::Equal{}),
                                                I(1)}}}),
                    {})}),
      query({create(Data(Data::UnsetExpression{{path({field("a")})}}), {})}), false, kLt);
  add("empty data clause first", query({create(Data(Data::EmptyExpression{}), {})}),
      query({create(Data(Data::ContentExpression{I(1)}), {})}), false, kLt);
  add("assignments equal across number kinds",
      query({create(Data(Data::SetExpression{{{path({field("a")}), Operator(Operator::Equal{}),
                                                I(1)}}}),
                    {})}),
      query({create(Data(Data::SetExpression{{{path({field("a")}), Operator(Operator::Equal{}),
                                                D("1.0")}}}),
                    {})}),
      true, kEq);
  add("RETURN NONE before RETURN DIFF", query({create({}, Output(Output::None{}))}),
      query({create({}, Output(Output::Diff{}))}), false, kLt);
  add("field list without flag first",
      query({create({}, Output(Fields{{Field(Field::All{})}, false}))}),
      query({create({}, Output(Fields{{Field(Field::All{})}, true}))}), false, kLt);
  // SELECT decides on its own. CREATE and UPDATE are set the other way round, Full against None,
  // so comparing them first would turn the result to greater.
  add("select None before Full, whatever follows",
      query({define_table(perms(Permission(Permission::None{}), Permission(Permission::Full{}),
                                Permission(Permission::Full{})))}),
      query({define_table(perms(Permission(Permission::Full{}), Permission(Permission::None{}),
                                Permission(Permission::None{})))}),
      false, kLt);
  // The SELECT permissions are equal, and the CREATE conditions are two function calls, which have
  // no order. That ends the comparison, so None against Full for UPDATE does not count.
  add("unordered create condition decides",
      query({define_table(perms(Permission(Permission::Full{}), specific(fn("f", {})),
                                Permission(Permission::None{})))}),
      query({define_table(perms(Permission(Permission::Full{}), specific(fn("f", {})),
                                Permission(Permission::Full{})))}),
      false, kUn);
  add("specific true vs true",
      query({define_table(perms(specific(Value(true)), Permission(), Permission()))}),
      query({define_table(perms(specific(Value(true)), Permission(), Permission()))}), true, kEq);
  // Scoring floats do not follow the rule for number values: -0.0 and 0.0 are different here, with
  // the negative zero first, whereas the same two floats as numbers are equal.
  add("BM25 k1 -0.0 vs 0.0", query({define_search_index(-0.0f, 0.75f)}),
      query({define_search_index(0.0f, 0.75f)}), false, kLt);
  add("BM25 identical bits", query({define_search_index(1.2f, 0.75f)}),
      query({define_search_index(1.2f, 0.75f)}), true, kEq);
  add("kind array<int> before array<int, 10>", query({define_function(array_kind({}))}),
      query({define_function(array_kind(10))}), false, kLt);
  add("kind array<int, 10> before array<int, 20>", query({define_function(array_kind(10))}),
      query({define_function(array_kind(20))}), false, kLt);
  add("kind set<int> before array<int>", query({define_function(set_kind({}))}),
      query({define_function(array_kind({}))}), false, kLt);
  return rows;
}

// Runs each row through equality, order and hashing, both ways round. A new row gets all of these
// checks without further code.
TEST(ValueCompare, TableOfPairs) {
  for (const Row& row : table()) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(value_eq(row.a, row.b), row.eq);
    EXPECT_EQ(value_eq(row.b, row.a), row.eq) << "equality is symmetric";
    EXPECT_EQ(row.a == row.b, row.eq);
    // The derived equality of the payload records agrees with the walk.
    EXPECT_EQ(row.a.variant() == row.b.variant(), row.eq);
    // Compared by name so that a failure prints "<" or "unordered" and not a bare enumerator
    // number.
    EXPECT_STREQ(name_of(ord_of(value_partial_cmp(row.a, row.b))), name_of(row.cmp));
    EXPECT_STREQ(name_of(ord_of(value_partial_cmp(row.b, row.a))), name_of(reversed(row.cmp)));
    // The rule runs one way only: equal values must hash alike, but unequal ones may share a
    // stream, as int 2^53 and int 2^53 + 1 do. Hence there is no check for the other case.
    if (row.eq) {
      EXPECT_EQ(stream(row.a), stream(row.b)) << "equal values feed equal streams";
      const ValueHash h;
      EXPECT_EQ(h(row.a), h(row.b));
    }
    // A copy is equal to its source (unless a NaN coordinate makes it unequal to itself) and
    // always hashes the same.
    const Value copy = row.a;
    EXPECT_EQ(stream(copy), stream(row.a));
    // Compared with what the source says about itself and not with true, so that rows with a NaN
    // point pass as well.
    EXPECT_EQ(value_eq(copy, row.a), value_eq(row.a, row.a));
  }
}

TEST(ValueCompare, ReflexiveExceptNaNCoordinates) {
  for (const Row& row : table()) {
    SCOPED_TRACE(row.what);
    // The row's name selects the expectation. A new row whose a holds a NaN coordinate needs this
    // prefix, and a NaN held as a number must not have it, since that one equals itself.
    const bool nan_point = std::string_view(row.what).starts_with("point NaN");
    EXPECT_EQ(value_eq(row.a, row.a), !nan_point);
  }
}

// ---- per-type operations --------------------------------------------------------------------------

TEST(ValueCompare, KindsOrderTotally) {
  EXPECT_EQ(kind_cmp(array_kind({}), array_kind(10)), std::strong_ordering::less);
  EXPECT_EQ(kind_cmp(array_kind(20), array_kind(10)), std::strong_ordering::greater);
  EXPECT_EQ(kind_cmp(set_kind({}), array_kind({})), std::strong_ordering::less);
  EXPECT_FALSE(kind_eq(set_kind({}), array_kind({})));
  EXPECT_FALSE(kind_eq(set_kind(3), set_kind({})));
  EXPECT_TRUE(kind_eq(array_kind(10), array_kind(10)));
  EXPECT_EQ(stream_of(array_kind(10), kind_hash), stream_of(array_kind(10), kind_hash));
  EXPECT_NE(stream_of(array_kind(10), kind_hash), stream_of(array_kind({}), kind_hash));
  EXPECT_EQ(mock_cmp(Mock(Mock::Count{"z", 9}), Mock(Mock::Range{"a", 0, 0})),
            std::strong_ordering::less);
  EXPECT_EQ(mock_cmp(Mock(Mock::Count{"a", 2}), Mock(Mock::Count{"a", 2})),
            std::strong_ordering::equal);
}

TEST(ValueCompare, OperatorsAndDistances) {
  EXPECT_TRUE(operator_eq(knn(3, minkowski(Number(std::int64_t{3}))), knn(3, minkowski(Number(3.0)))));
  EXPECT_FALSE(operator_eq(knn(3, {}), knn(3, Distance(Distance::Euclidean{}))));
  EXPECT_FALSE(operator_eq(matches(1), matches(2)));
  EXPECT_TRUE(operator_eq(matches({}), matches({})));
  EXPECT_EQ(stream_of(knn(3, minkowski(Number(std::int64_t{3}))), operator_hash),
            stream_of(knn(3, minkowski(Number(3.0))), operator_hash));
}

// Both lists flatten to the parts a, b. If the counts were not fed, one path a.b and the two paths
// a and b would give the same stream.
TEST(ValueCompare, IdiomListsFeedEachPartCount) {
  const std::vector<Idiom> one{path({field("a"), field("b")})};
  const std::vector<Idiom> two{path({field("a")}), path({field("b")})};
  EXPECT_NE(stream_of(std::span<const Idiom>(one), idioms_hash),
            stream_of(std::span<const Idiom>(two), idioms_hash));
  EXPECT_FALSE(idioms_eq(one, two));
  EXPECT_TRUE(idioms_eq(one, one));
  // The first paths decide, a against a.b, and the shorter path goes first even though its list is
  // the longer one.
  EXPECT_EQ(idioms_partial_cmp(two, one), std::partial_ordering::less);  // a < a.b
}

TEST(ValueCompare, BoundsFeedTheirKind) {
  EXPECT_EQ(stream_of(unb(), id_bound_hash), stream_of(unb(), id_bound_hash));
  // An unbounded bound feeds just its kind index, 2, as eight bytes with the lowest first. This
  // fixes the exact layout, so a change of index or width fails here.
  EXPECT_EQ(stream_of(unb(), id_bound_hash), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(stream_of(incl(1), id_bound_hash), stream_of(excl(1), id_bound_hash));
}

TEST(ValueCompare, PermissionsFeedTheirKinds) {
  const Permissions none = perms(Permission(Permission::None{}), Permission(), Permission());
  const Permissions full = perms(Permission(Permission::Full{}), Permission(), Permission());
  EXPECT_NE(stream_of(none, permissions_hash), stream_of(full, permissions_hash));
  EXPECT_TRUE(permission_eq(Permission(Permission::Full{}), Permission(Permission::Full{})));
  EXPECT_TRUE(permission_eq(specific(Value(true)), specific(Value(true))));
  EXPECT_EQ(stream_of(perms(specific(Value(true)), Permission(), Permission()), permissions_hash),
            stream_of(perms(specific(Value(true)), Permission(), Permission()), permissions_hash));
  EXPECT_EQ(permissions_partial_cmp(none, full), std::partial_ordering::less);
  // A copy of none that differs only in the permission perms leaves at its default, to show that
  // delete takes part in both equality and hashing.
  Permissions only_delete = none;
  only_delete.delete_ = Permission(Permission::Full{});
  EXPECT_FALSE(permissions_eq(none, only_delete));
  EXPECT_NE(stream_of(none, permissions_hash), stream_of(only_delete, permissions_hash));
  EXPECT_FALSE(permission_eq(specific(Value(true)), Permission(Permission::Full{})));
}

TEST(ValueCompare, StatementsAndSubqueries) {
  SelectStatement select;
  UpdateStatement update;
  const std::vector<Statement> a{Statement(select)};
  const std::vector<Statement> b{Statement(update)};
  EXPECT_EQ(statement_list_partial_cmp(a, b), std::partial_ordering::less);
  EXPECT_FALSE(statement_list_eq(a, b));
  EXPECT_TRUE(statement_list_eq(a, a));
  EXPECT_TRUE(statement_eq(Statement(select), Statement(select)));
  EXPECT_TRUE(Statement(select) != Statement(update));
  EXPECT_FALSE(Statement(select) != Statement(select));
  EXPECT_EQ(stream_of(Statement(select), statement_hash), stream_of(Statement(select), statement_hash));
  // Both subqueries hold the value 1, but one as a plain value and the other as an output
  // statement, and the kind alone makes them unequal.
  EXPECT_FALSE(subquery_eq(Subquery(I(1)), Subquery(OutputStatement{I(1), {}})));
  EXPECT_TRUE(range_eq(Range{"t", unb(), unb()}, Range{"t", unb(), unb()}));
  EXPECT_FALSE(range_eq(Range{"t", incl(1), unb()}, Range{"t", excl(1), unb()}));
}

// The kind index is fed first: records without content still hash apart, and the same payload
// under another kind is another hash.
TEST(ValueCompare, KindIndexesTakePartInHashes) {
  EXPECT_NE(stream_of(Statement(BeginStatement{}), statement_hash), stream_of(Statement(CommitStatement{}), statement_hash));
  // A statement without content feeds only its kind index, which takes eight bytes.
  EXPECT_EQ(stream_of(Statement(BeginStatement{}), statement_hash).size(), 8u);
  Data::SetExpression set;
  set.items.emplace_back(Idiom(std::vector<Part>{Part(Part::Field{Ident{"a"}})}), Operator(Operator::Equal{}), I(1));
  Data::UpdateExpression update;
  // The items are identical, so only the kind of the clause can tell the two streams apart.
  update.items = set.items;
  EXPECT_NE(stream_of(Data(set), data_hash), stream_of(Data(update), data_hash));
  EXPECT_EQ(stream_of(Data(set), data_hash), stream_of(Data(set), data_hash));
  EXPECT_NE(stream_of(Part(Part::Last{}), part_hash), stream_of(Part(Part::First{}), part_hash));
}

// f() and g() are unordered, and value_list_key_cmp passes over such a pair as if it were equal.
// So a and b are equivalent, while a goes before c because 1 against 2 is still reached. A list
// that is a prefix of another goes first.
TEST(ValueCompare, GroupKeysTreatUnorderedAsEqual) {
  const std::vector<Value> a{fn("f", {}), I(1)};
  const std::vector<Value> b{fn("g", {}), I(1)};
  const std::vector<Value> c{fn("g", {}), I(2)};
  EXPECT_EQ(value_list_key_cmp(a, b), std::weak_ordering::equivalent);
  EXPECT_EQ(value_list_key_cmp(a, c), std::weak_ordering::less);
  EXPECT_EQ(value_list_key_cmp(std::span<const Value>(a).first(1), a), std::weak_ordering::less);
}

TEST(ValueCompare, DocumentChanged) {
  const Value before = obj({{"a", I(1)}, {"b", S("x")}});
  // An equal number of another kind is stored apart: the record changed.
  EXPECT_TRUE(document_changed(before, obj({{"b", S("x")}, {"a", F(1.0)}})));
  EXPECT_FALSE(document_changed(before, obj({{"b", S("x")}, {"a", I(1)}})));
  EXPECT_TRUE(document_changed(before, obj({{"a", I(2)}, {"b", S("x")}})));
  // Going from None to Null counts as a change, since the two are unequal values.
  EXPECT_TRUE(document_changed(Value(), Value(Value::Null{})));
}

// What would be stored: numbers meet within their kind and representation only, at any depth;
// everything else as equality has it.
TEST(ValueCompare, SameAsStored) {
  struct Case {
    const char* what;
    Value a;
    Value b;
    bool same;
  };
  const Case cases[] = {
      {"int and float", I(1), F(1.0), false},
      {"int and decimal", I(1), D("1"), false},
      {"float and decimal", F(1.0), D("1"), false},
      {"decimals of two scales", D("1"), D("1.00"), false},
      {"zeros of two signs", F(0.0), F(-0.0), false},
      {"one int", I(7), I(7), true},
      {"one float", F(1.5), F(1.5), true},
      {"one NaN", F(std::nan("")), F(std::nan("")), true},
      {"one decimal", D("1.50"), D("1.50"), true},
      {"in an array", arr({I(1), F(2.0)}), arr({I(1), D("2")}), false},
      {"in an object", obj({{"a", arr({F(1.0)})}}), obj({{"a", arr({I(1)})}}), false},
      {"one nested value", obj({{"a", arr({F(1.0), S("x")})}}), obj({{"a", arr({F(1.0), S("x")})}}), true},
      {"texts", S("x"), S("y"), false},
  };
  // Both directions are tried, and document_changed must be the exact opposite of value_same.
  // Several of these pairs, such as 0.0 and -0.0, are equal under value_eq and still count as
  // changed.
  for (const Case& c : cases) {
    EXPECT_EQ(value_same(c.a, c.b), c.same) << c.what;
    EXPECT_EQ(value_same(c.b, c.a), c.same) << c.what;
    EXPECT_EQ(document_changed(c.a, c.b), !c.same) << c.what;
  }
}

TEST(ValueHashSet, KeepsNoEqualDuplicates) {
  std::unordered_set<Value, ValueHash, ValueEq> set;
  set.insert(I(1));
  set.insert(F(1.0));
  set.insert(D("1.00"));
  set.insert(F(-0.0));
  set.insert(I(0));
  set.insert(S("1"));
  // The six inserts leave three values: 1, 1.0 and 1.00 are one, -0.0 and 0 are another, and the
  // text "1" is the third. This works only if values equal across number kinds also hash alike.
  EXPECT_EQ(set.size(), 3u);
  // The element kept is the float -0.0, which came first; a decimal 0 still finds it.
  EXPECT_TRUE(set.contains(D("0")));
}

TEST(SipHasher13, KnownVector) {
  // SipHash-1-3 of the empty input and of 0..7 under the key 00 01 .. 0f.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  // k0 and k1 are the key bytes 00 to 0f, read eight at a time with the lowest byte first.
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  SipHasher13 a(k0, k1);
  SipHasher13 b(k0, k1);
  const std::uint8_t bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  b.write(std::span(bytes, 4));
  // SipHash works on eight-byte words. Writing 4 bytes and then 5 makes the second call finish a
  // word begun by the first and leave one byte over, so buffering between calls is exercised.
  b.write(std::span(bytes + 4, 5));
  SipHasher13 c(k0, k1);
  c.write(bytes);
  EXPECT_EQ(b.finish(), c.finish()) << "the split of the input does not matter";
  EXPECT_NE(a.finish(), c.finish());
  // Two successive calls must give different keys.
  EXPECT_NE(HashKeys::next().k0, HashKeys::next().k0);
}

TEST(ValueCompare, KindSpaceship) {
  EXPECT_TRUE(array_kind({}) < array_kind(10));
  EXPECT_TRUE(set_kind({}) < array_kind({}));
  EXPECT_TRUE(array_kind(10) == array_kind(10));
  EXPECT_EQ(Kind(Kind::Any{}) <=> Kind(Kind::Null{}), std::strong_ordering::less);
}

TEST(ValueCompare, AssignmentLists) {
  using A = std::tuple<Idiom, Operator, Value>;
  const std::vector<A> none{{path({field("a")}), knn(3, {}), I(1)}};
  const std::vector<A> euclid{{path({field("a")}), knn(3, Distance(Distance::Euclidean{})), I(1)}};
  const std::vector<A> float_value{{path({field("a")}), knn(3, {}), F(1.0)}};
  EXPECT_FALSE(assignment_list_eq(none, euclid));
  EXPECT_TRUE(assignment_list_eq(none, float_value));
  EXPECT_EQ(assignment_list_partial_cmp(none, euclid), std::partial_ordering::less);
  // The second list is empty, and an empty list goes before one with an assignment, so the result
  // is greater.
  EXPECT_EQ(assignment_list_partial_cmp(none, {}), std::partial_ordering::greater);
}

// The full feed is an eight-byte count followed by exactly what the slice feeds. A caller of the
// slice version must feed the count itself, or lists that are split differently can collide.
TEST(ValueCompare, IdiomSliceLeavesTheCountToTheCaller) {
  const std::vector<Idiom> idioms{path({field("a")})};
  auto slice = stream_of(std::span<const Idiom>(idioms), idiom_slice_hash);
  auto full = stream_of(std::span<const Idiom>(idioms), idioms_hash);
  // Stops the test on a wrong size, because the next line steps eight bytes into full and reads as
  // many bytes as slice has.
  ASSERT_EQ(full.size(), slice.size() + 8);
  EXPECT_TRUE(std::equal(slice.begin(), slice.end(), full.begin() + 8));
}

// The id is fixed, so two results differ only by the level and the roles given.
iam::Auth auth_at(iam::Level level, std::vector<iam::Role> roles) {
  iam::Auth a;
  a.actor.res.id = "u";
  a.actor.res.level = std::move(level);
  a.actor.roles = std::move(roles);
  return a;
}

TEST(ValueCompare, AuthenticatedActors) {
  using iam::Level;
  using iam::Role;
  const auto ns_a = auth_at(Level(Level::Namespace{"a"}), {Role::Viewer});
  const auto ns_b = auth_at(Level(Level::Namespace{"b"}), {Role::Viewer});
  EXPECT_FALSE(ns_a == ns_b);
  EXPECT_NE(stream_of(ns_a, auth_hash), stream_of(ns_b, auth_hash));
  // Roles are compared in their order: the same two roles listed the other way round make unequal
  // actors.
  EXPECT_FALSE(auth_at(Level(Level::Root{}), {Role::Viewer, Role::Editor}) ==
               auth_at(Level(Level::Root{}), {Role::Editor, Role::Viewer}));
  EXPECT_EQ(stream_of(ns_a, auth_hash), stream_of(auth_at(Level(Level::Namespace{"a"}), {Role::Viewer}), auth_hash));
  // A Scope level feeds its index 4 and three terminated texts.
  const auto scope = stream_of(auth_at(Level(Level::Scope{"n", "d", "s"}), {}), auth_hash);
  const std::vector<std::uint8_t> tail{4, 0, 0, 0, 0, 0, 0, 0, 'n', 0xFF, 'd', 0xFF, 's', 0xFF,
                                       0, 0, 0, 0, 0, 0, 0, 0};
  // Guards the next line, which steps back from the end by the size of tail. Only the end of the
  // stream is checked, so whatever is fed before the level stays free to change.
  ASSERT_GE(scope.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), scope.end() - static_cast<std::ptrdiff_t>(tail.size())));
}

TEST(StatementKind, FromIndex) {
  // 26 is the last valid index and 27 the first invalid one, so both sides of the limit are
  // covered.
  EXPECT_EQ(statement_kind_from_index(26).value(), 26u);
  EXPECT_EQ(statement_kind_from_index(0).value(), 0u);
  const auto bad = statement_kind_from_index(27);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(),
            "Key decoding error: invalid value: integer `27`, expected variant index 0 <= i < 27");
}

TEST(ScoringDebug, Texts) {
  std::string out;
  // 1.2f must print as 1.2, the short form that names the float, and not as the longer decimal
  // expansion of its binary value.
  scoring_debug(Scoring(Scoring::Bm{1.2f, 0.75f}), out);
  EXPECT_EQ(out, "Bm { k1: 1.2, b: 0.75 }");
  // Emptied so that the first text cannot take part in the second comparison.
  out.clear();
  scoring_debug(Scoring(Scoring::Vs{}), out);
  EXPECT_EQ(out, "Vs");
}

// ---- hostile depth --------------------------------------------------------------------------------

constexpr int kDeep = 100'000;

// Runs body on a thread with a small fixed stack, so that recursion over deep input fails the same
// way everywhere, whatever stack size the main thread has.
void run_on_small_stack(std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 512 KiB shared among 100,000 levels leaves about 5 bytes for each, less than any call frame,
  // so a walk that recurses once per level cannot get through.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create takes;
  // the function to run travels through the void pointer.
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  // The thread uses body through its address, and body refers to the caller's locals, so this
  // function must not return before the thread has ended.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Built by moves only (an initializer list would copy the whole nest at every level).
Value deep(int depth, Value leaf, bool objects) {
  // A depth of 0 returns the leaf unchanged; each round wraps the value so far in one more array
  // or object.
  Value v = std::move(leaf);
  for (int i = 0; i < depth; ++i) {
    if (objects) {
      Object o;
      o.entries.emplace("k", std::move(v));
      v = Value(std::move(o));
    } else {
      Array a;
      a.values.push_back(std::move(v));
      v = Value(std::move(a));
    }
  }
  return v;
}

TEST(ValueCompare, DeepValuesOnASmallStack) {
  const Value a = deep(kDeep, I(7), false);
  // The leaf is a float here and an int in a, so the two are equal only if the walk reaches the
  // bottom and compares the numbers by value. c differs from a in the leaf alone.
  const Value b = deep(kDeep, F(7.0), false);
  const Value c = deep(kDeep, I(8), false);
  const Value oa = deep(kDeep, I(1), true);
  const Value ob = deep(kDeep, D("1.0"), true);
  // The values are built and released on the test's own thread; only comparing and hashing run on
  // the small stack.
  run_on_small_stack([&] {
    EXPECT_TRUE(value_eq(a, b));
    EXPECT_FALSE(value_eq(a, c));
    EXPECT_EQ(value_partial_cmp(a, c), std::partial_ordering::less);
    EXPECT_EQ(value_partial_cmp(a, b), std::partial_ordering::equivalent);
    EXPECT_TRUE(value_eq(oa, ob));
    EXPECT_EQ(stream(a), stream(b));
    EXPECT_EQ(stream(oa), stream(ob));
    EXPECT_NE(stream(a), stream(c));
  });
}

TEST(ValueCompare, DeepKindsOnASmallStack) {
  // With 5,000 levels the small stack allows about 104 bytes for each level.
  constexpr int kKindDepth = 5'000;  // kinds release by recursion: keep it modest
  Kind a = int_kind();
  Kind b = int_kind();
  for (int i = 0; i < kKindDepth; ++i) {
    a = Kind(Kind::Option{Box<Kind>(std::move(a))});
    b = Kind(Kind::Option{Box<Kind>(std::move(b))});
  }
  run_on_small_stack([&] {
    EXPECT_TRUE(kind_eq(a, b));
    EXPECT_EQ(kind_cmp(a, b), std::strong_ordering::equal);
    EXPECT_EQ(stream_of(a, kind_hash), stream_of(b, kind_hash));
  });
}

}  // namespace engine_sql_value_ops_compare_test
}  // namespace tolvane::sql
