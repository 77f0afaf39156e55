// Round trips: random values and a fixture of statements and definitions are written, read back
// equal, use every byte, and write again to the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/util/encoding.h"
#include "engine/util/random.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_roundtrip_test {

// Callers use the result directly as a switch selector or an array index, so they rely on it being
// less than `n`, and `n` must be at least 1. A call such as below(250) can yield 0 to 249.
std::uint64_t below(std::uint64_t n) { return util::random_below(n); }
bool coin() { return below(2) == 0; }

// Builds text from whole characters, so multi-byte sequences are never split, and `n` counts
// pieces, not bytes. One call in four takes 250 to 309 pieces and the others 0 to 7, which covers
// the empty string, lengths stored in one byte and lengths that need a longer form.
std::string random_text() {
  // The zero byte is built with the count constructor because a plain "\0" literal would convert
  // to an empty string. It checks that text is stored by its length and not ended at the first
  // zero.
  static const std::vector<std::string> pieces = {"a", "Z", "0", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n",
                                                  std::string(1, '\0')};
  std::string s;
  std::uint64_t n = below(4) == 0 ? 250 + below(60) : below(8);
  for (std::uint64_t i = 0; i < n; ++i) s += pieces[below(pieces.size())];
  return s;
}

// Picks an integer, a double or a decimal with equal chance. Half of the integers and doubles come
// from fixed edge values, which a uniform 64-bit draw would almost never hit.
Number random_number() {
  switch (below(3)) {
    case 0: {
      // Integers are stored zigzag, so n becomes 2n and -n becomes 2n-1. That turns -126 into 251,
      // which is the byte FB that marks a two-byte number and so can't stand for itself. In the
      // same way 65535 becomes 131070, past 16 bits, and 1LL << 40 goes past 32 bits.
      static const std::int64_t edges[] = {0, 1, -1, 250, 251, -126, INT64_MIN, INT64_MAX, 65535, 1LL << 40};
      return Number(coin() ? edges[below(10)] : static_cast<std::int64_t>(util::random_u64()));
    }
    case 1: {
      // The list holds negative zero, the smallest denormal and infinity, but no NaN. A NaN is
      // unequal to itself, which would not suit the == comparison in round_trip. The random branch
      // can't produce one either, since it divides a finite number by 7.
      static const double edges[] = {0.0, -0.0, 1.5, -1e300, 5e-324, 1.0 / 0.0};
      return Number(coin() ? edges[below(6)] : static_cast<double>(util::random_u64()) / 7.0);
    }
    default: {
      // The second part is 0 to 2, the third is 0 and the last is 0 to 28. The result is
      // dereferenced below without a check, so a change to these ranges must keep from_parts from
      // failing.
      auto d = Decimal::from_parts(static_cast<std::uint32_t>(util::random_u64()), static_cast<std::uint32_t>(below(3)),
                                   0, coin(), static_cast<std::uint32_t>(below(29)));
      return Number(*d);
    }
  }
}

Id random_id(int depth);
// Declared ahead because arrays, objects and idioms hold values while values can hold them. The
// recursion ends through `depth`, which grows by one with each nested value.
Value random_value(int depth);

// Passes depth + 1 to its elements, so callers hand over their own depth unchanged. An array built
// at depth 4 draws its elements at depth 5, where random_value offers only scalars.
Array random_array(int depth) {
  Array a;
  std::uint64_t n = below(4);
  for (std::uint64_t i = 0; i < n; ++i) a.values.push_back(random_value(depth + 1));
  return a;
}

Object random_object(int depth) {
  Object o;
  std::uint64_t n = below(4);
  // Keys can repeat, above all the empty text, and a later value then replaces the earlier one.
  // The object may therefore end up with fewer than `n` entries.
  for (std::uint64_t i = 0; i < n; ++i) o.entries.insert_or_assign(random_text(), random_value(depth + 1));
  return o;
}

Id random_id(int depth) {
  // Past depth 3 only the integer and text ids remain, as arrays and objects would nest further. A
  // record id drawn by random_value at depth 4 is therefore always flat.
  switch (below(depth > 3 ? 2 : 5)) {
    case 0: return Id(static_cast<std::int64_t>(util::random_u64()));
    case 1: return Id(random_text());
    case 2: return Id(random_array(depth));
    case 3: return Id(random_object(depth));
    default: return Id(static_cast<Gen>(below(3)));
  }
}

Bound random_bound(int depth) {
  switch (below(3)) {
    case 0: return Bound::Included{random_id(depth)};
    case 1: return Bound::Excluded{random_id(depth)};
    default: return Bound::Unbounded{};
  }
}

// Returns 0 to 3 points, so the empty line is covered too. The x values are eighths from 0 to
// 124.875, which a double holds exactly.
geo::Line random_line() {
  geo::Line l;
  std::uint64_t n = below(4);
  for (std::uint64_t i = 0; i < n; ++i) l.points.push_back({static_cast<double>(below(1000)) / 8, -1.25});
  return l;
}

Geometry random_geometry(int depth) {
  // Only the collection recurses, so it is numbered last and drops out past depth 3. Starting from
  // depth 0, collections can sit at depths 0 to 3 and double each time, which gives at most 16
  // simple shapes.
  switch (below(depth > 3 ? 6 : 7)) {
    case 0: return geo::Point{0.5, -2};
    case 1: return random_line();
    case 2: return geo::Polygon{random_line(), {random_line(), random_line()}};
    case 3: return geo::MultiPoint{random_line().points};
    case 4: return geo::MultiLine{{random_line()}};
    case 5: return geo::MultiPolygon{{geo::Polygon{random_line(), {}}}};
    default: return geo::Collection{{random_geometry(depth + 1), random_geometry(depth + 1)}};
  }
}

Idiom random_idiom(int depth) {
  std::vector<Part> parts;
  // An idiom here has one to three parts and is never empty.
  std::uint64_t n = 1 + below(3);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The last two kinds, the condition and the graph step, embed whole values. They are left out
    // past depth 3, so an idiom drawn at depth 4 adds no further nesting.
    switch (below(depth > 3 ? 6 : 8)) {
      case 0: parts.emplace_back(Part::All{}); break;
      case 1: parts.emplace_back(Part::Last{}); break;
      case 2: parts.emplace_back(Part::Field{Ident{random_text()}}); break;
      case 3: parts.emplace_back(Part::Index{random_number()}); break;
      case 4: parts.emplace_back(Part::Flatten{}); break;
      case 5: parts.emplace_back(Part::Method{"len", {}}); break;
      case 6: parts.emplace_back(Part::Where{random_value(depth + 1)}); break;
      default: {
        Graph g;
        g.dir = static_cast<Dir>(below(3));
        g.what.tables.push_back(Table{"edge"});
        // The two coins are independent, so graph steps appear with neither clause, with one of
        // them and with both.
        if (coin()) g.cond = Cond{random_value(depth + 1)};
        if (coin()) g.limit = Limit{Value(Number(std::int64_t{3}))};
        parts.emplace_back(std::move(g));
      }
    }
  }
  return Idiom(std::move(parts));
}

Kind random_kind(int depth) {
  // The compound kinds are numbered 14 to 19 and the draws 0 to 13 fall through to the default
  // branch. Lowering the range to 14 past depth 3 thus leaves only the plain kinds, which ends the
  // recursion. A new compound kind needs a number from 14 up and a wider range.
  switch (below(depth > 3 ? 14 : 20)) {
    case 14: return Kind::Record{{Table{"a"}, Table{random_text()}}};
    case 15: return Kind::Geometry{{"point", "line"}};
    case 16: return Kind::Option{Box<Kind>(random_kind(depth + 1))};
    case 17: return Kind::Either{{random_kind(depth + 1), random_kind(depth + 1)}};
    case 18: return Kind::Set{Box<Kind>(random_kind(depth + 1)), std::nullopt};
    case 19: return Kind::Array{Box<Kind>(random_kind(depth + 1)), below(100000)};
    default: {
      static const Kind units[] = {Kind::Any{}, Kind::Null{}, Kind::Bool{}, Kind::Bytes{}, Kind::Datetime{},
                                   Kind::Decimal{}, Kind::Duration{}, Kind::Float{}, Kind::Int{}, Kind::Number{},
                                   Kind::Object{}, Kind::Point{}, Kind::String{}, Kind::Uuid{}};
      // This is a second draw, independent of the one that chose the branch, and its range must
      // match the number of entries in `units`.
      return units[below(14)];
    }
  }
}

// Builds one of the 41 operators by its position in the variant. Draws 23 and 40 are answered
// first because those operators carry data that a default construction would leave unvaried.
Operator random_operator() {
  std::uint64_t i = below(41);
  if (i == 23) return Operator::Matches{coin() ? std::optional<std::uint8_t>(below(256)) : std::nullopt};
  if (i == 40) return Operator::Knn{static_cast<std::uint32_t>(below(1u << 20)), Distance(Distance::Minkowski{Number(3.0)})};
  // The position is known only at run time, while the variant needs it at compile time.
  // mp_with_index bridges this by instantiating the lambda for all 41 positions and calling the
  // one that equals `i`.
  return boost::mp11::mp_with_index<41>(i, [](auto I) -> Operator {
    using A = std::variant_alternative_t<I, OperatorVariant>;
    // The lambda must compile for operators with data as well, since it is instantiated for 23 and
    // 40 even though they returned earlier. An alternative that isn't empty and has no case of its
    // own is replaced by Neg.
    if constexpr (std::is_empty_v<A>) {
      return Operator(std::in_place_index<I>);
    } else {
      return Operator(Operator::Neg{});
    }
  });
}

Value random_value(int depth) {
  // Cases 0 to 7 hold no nested value, and they are the only ones offered past depth 4. A value
  // drawn from depth 0 is thus at most six levels deep, 0 to 5. A new case that nests must be
  // numbered 8 or higher, and this total has to grow with it.
  const std::uint64_t kinds = depth > 4 ? 8 : 29;
  switch (below(kinds)) {
    case 0: return Value();
    case 1: return Value(Value::Null{});
    case 2: return Value(coin());
    case 3: return Value(random_number());
    case 4: return Value(Strand{random_text()});
    case 5: return Value(Duration{util::random_u64(), static_cast<std::uint32_t>(below(1'000'000'000))});
    // Subtracting half of the range puts the seconds between -2^39 and 2^39 - 1, so times before
    // and after zero are both stored.
    case 6: return Value(Datetime{static_cast<std::int64_t>(below(1ULL << 40)) - (1LL << 39),
                                   static_cast<std::uint32_t>(below(1'000'000'000))});
    case 7: {
      Uuid u;
      util::random_fill(u.bytes);
      return Value(u);
    }
    case 8: return Value(random_array(depth));
    case 9: return Value(random_object(depth));
    case 10: return Value(random_geometry(depth));
    case 11: return Value(sql::Bytes{util::random_bytes(below(300))});
    case 12: return Value(Thing{random_text(), random_id(depth)});
    case 13: return Value(Param{Ident{random_text()}});
    case 14: return Value(random_idiom(depth));
    case 15: return Value(Table{random_text()});
    case 16: return coin() ? Value(Mock(Mock::Count{"t", util::random_u64()})) : Value(Mock(Mock::Range{"t", 1, 99}));
    case 17: {
      static const char* patterns[] = {"a.c", "^[0-9]+$", "(x|y)*", ""};
      // The compiled pattern is dereferenced without a check, so the list may only hold patterns
      // that compile. The empty pattern is one of them.
      return Value(*Regex::compile(patterns[below(4)]));
    }
    case 18: return Value(Cast{random_kind(depth), random_value(depth + 1)});
    // The explicit index 0 picks the entry that holds a plain value, while the break entry is
    // chosen by its type.
    case 19: return Value(Block(std::vector<Entry>{Entry(std::in_place_index<0>, random_value(depth + 1)), Entry(BreakStatement{})}));
    case 20: return Value(Range{random_text(), random_bound(depth), random_bound(depth)});
    case 21: return Value(Edges{static_cast<Dir>(below(3)), Thing{"a", Id(std::int64_t{1})}, Tables{{Table{"e"}}}});
    case 22: return Value(Future{Block(std::vector<Entry>{Entry(ThrowStatement{random_value(depth + 1)})})});
    case 23: return Value(static_cast<Constant>(below(21)));
    case 24: {
      std::vector<Value> args{random_value(depth + 1)};
      switch (below(3)) {
        case 0: return Value(Function(Function::Normal{"string::len", args}));
        case 1: return Value(Function(Function::Custom{"fn", args}));
        default: return Value(Function(Function::Script{Script{"return 1;"}, args}));
      }
    }
    case 25: {
      SelectStatement s;
      s.expr.fields.push_back(Field::All{});
      s.what.values.push_back(Value(Table{"person"}));
      s.only = coin();
      if (coin()) s.cond = Cond{random_value(depth + 1)};
      return Value(Subquery(std::move(s)));
    }
    case 26:
      if (coin()) return Value(Expression(Expression::Unary{random_operator(), random_value(depth + 1)}));
      // Both operands are nested values, so this case branches in two at each level. The depth
      // limit keeps such trees small.
      return Value(Expression(Expression::Binary{random_value(depth + 1), random_operator(), random_value(depth + 1)}));
    case 27: {
      Query q;
      q.value.statements.push_back(Statement(std::in_place_index<0>, random_value(depth + 1)));
      q.value.statements.push_back(Statement(UseStatement{std::string("ns"), std::nullopt}));
      return Value(std::move(q));
    }
    default: return Value(Model{"m", "1.0.0", {random_value(depth + 1)}});
  }
}

template <class T>
void round_trip(const T& x, const std::string& label) {
  // Writes `x`, reads it back and writes the result again. The ASSERT lines stop this function
  // only, so callers that loop test HasFatalFailure afterwards. The failure text includes the
  // bytes, because a random value can't be rebuilt from its label.
  StoredBytes bytes;
  auto w = stored_write(x, bytes);
  ASSERT_TRUE(w.has_value()) << label << ": " << w.error().to_string();
  StoredReader in(bytes);
  auto back = stored_read<T>(in);
  ASSERT_TRUE(back.has_value()) << label << ": " << back.error().to_string() << " in " << util::hex_encode(bytes);
  EXPECT_TRUE(*back == x) << label << ": " << util::hex_encode(bytes);
  // A reader that stops early could still return an equal record, for example by skipping a last
  // field that holds its default. Requiring an empty input catches that.
  EXPECT_TRUE(in.empty()) << label;
  StoredBytes again;
  ASSERT_TRUE(stored_write(*back, again).has_value());
  // Comparing bytes catches differences that equality can overlook. As doubles, 0.0 and -0.0
  // compare equal, yet their stored bits differ.
  EXPECT_EQ(again, bytes) << label;
}

TEST(StoredRoundTrip, RandomValues) {
  for (int i = 0; i < 3000; ++i) {
    Value v = random_value(0);
    round_trip(v, "value " + std::to_string(i));
    // Without this the loop would go on after a fatal failure and repeat similar reports for the
    // remaining values.
    if (HasFatalFailure()) return;
  }
}

TEST(StoredRoundTrip, RandomRecordIds) {
  for (int i = 0; i < 500; ++i) {
    Thing t{random_text(), random_id(0)};
    round_trip(t, "thing " + std::to_string(i));
    auto key = thing_key_bytes(t);
    ASSERT_TRUE(key.has_value());
    // The record key has to be the plain stored form of the id with nothing added, so that form is
    // written separately for comparison.
    StoredBytes plain;
    ASSERT_TRUE(stored_write(t, plain).has_value());
    EXPECT_EQ(*key, plain);
    // Inside a Value the record id is the same bytes behind 01 0C.
    auto doc = document_to_stored_bytes(Value(t));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(StoredBytes(doc->begin() + 2, doc->end()), *key);
  }
}

// Random damage to random encodings: every read ends in a value or an error; whatever decodes
// writes again and reads back to the same bytes.
template <class T>
void read_damaged(const StoredBytes& bytes) {
  // Nothing requires this reader to be empty afterwards. A byte inserted behind a complete value
  // leaves that value readable with one byte left over, and that is an allowed outcome.
  StoredReader in(bytes);
  auto x = stored_read<T>(in);
  if (!x) {
    EXPECT_FALSE(x.error().to_string().empty());
    return;
  }
  // The comparison starts from this encoding and not from the damaged input, which may hold
  // leftover bytes.
  StoredBytes again;
  ASSERT_TRUE(stored_write(*x, again).has_value());
  StoredReader back(again);
  auto y = stored_read<T>(back);
  ASSERT_TRUE(y.has_value()) << y.error().to_string() << " in " << util::hex_encode(again);
  EXPECT_TRUE(back.empty());
  StoredBytes third;
  ASSERT_TRUE(stored_write(*y, third).has_value());
  // Bytes are compared instead of the records, since damage can turn a stored double into a NaN,
  // which would not equal itself even when it was read back correctly.
  EXPECT_EQ(third, again);
}

TEST(StoredRoundTrip, RandomDamage) {
  for (int i = 0; i < 4000; ++i) {
    StoredBytes bytes;
    ASSERT_TRUE(stored_write(random_value(0), bytes).has_value());
    switch (below(4)) {
      // The new size runs from 0 to the present size, so this covers the empty input as well as an
      // unchanged one.
      case 0: bytes.resize(below(bytes.size() + 1)); break;
      case 1: bytes[below(bytes.size())] = static_cast<std::uint8_t>(util::random_u64()); break;
      // The position may equal the size, which appends the byte. The same holds for the longer
      // insertion of 1 to 16 bytes below.
      case 2: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(below(bytes.size() + 1)),
                           static_cast<std::uint8_t>(util::random_u64()));
        break;
      default: {
        auto extra = util::random_bytes(1 + below(16));
        std::size_t at = below(bytes.size() + 1);
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
      }
    }
    read_damaged<Value>(bytes);
    // The bytes were written as a value, so the three other readers meet tags and lengths meant
    // for another type. This exercises their error paths far more often than damage to their own
    // encodings would.
    read_damaged<Statement>(bytes);
    read_damaged<DefineStatement>(bytes);
    read_damaged<Thing>(bytes);
    if (HasFatalFailure()) return;
  }
}

// Fills in clauses that the random values leave empty, with fixed contents. Records are mostly
// wrapped in Statement, DefineStatement or RemoveStatement, so the tag that selects the kind is
// checked along with the record.
TEST(StoredRoundTrip, StatementsAndDefinitions) {
  Permissions perms;
  perms.select = Permission::Full{};
  perms.update = Permission::Specific{Value(true)};
  Idiom field_a(std::vector<Part>{Part(Part::Field{Ident{"a"}})});

  SelectStatement select;
  select.expr.fields.push_back(Field::Single{Value(field_a), Idiom(std::vector<Part>{Part(Part::Field{Ident{"b"}})})});
  select.omit = Idioms{{field_a}};
  select.only = true;
  select.what.values.push_back(Value(Table{"person"}));
  select.with = With(With::Index{{"idx"}});
  select.cond = Cond{Value(Expression(Expression::Binary{Value(field_a), Operator(Operator::MoreThan{}), Value(Number(std::int64_t{18}))}))};
  select.split = Splits{{Split{field_a}}};
  select.group = Groups{{Group{field_a}}};
  // Neighbouring flags differ, so a reader that took two adjacent ones in the wrong order would
  // give an unequal record.
  select.order = Orders{{Order{field_a, false, true, false, true}}};
  select.limit = Limit{Value(Number(std::int64_t{10}))};
  select.start = Start{Value(Number(std::int64_t{2}))};
  select.fetch = Fetchs{{Fetch{field_a}}};
  select.version = Version{Datetime{1, 2}};
  select.timeout = Timeout{Duration{5, 0}};
  select.parallel = true;
  select.explain = Explain{true};
  // Passed without a Statement around it, so the record's own codec is used with no outer tag.
  round_trip(select, "select");

  CreateStatement create;
  create.only = true;
  create.what.values.push_back(Value(Thing{"room", Id(std::string("r1"))}));
  create.data = Data(Data::ContentExpression{Value(Object{})});
  create.output = Output(Output::After{});
  round_trip(Statement(create), "create");

  UpdateStatement update;
  update.data = Data(Data::SetExpression{{Assignment{field_a, Operator(Operator::Inc{}), Value(Number(std::int64_t{1}))}}});
  update.cond = Cond{Value(true)};
  round_trip(Statement(update), "update");

  InsertStatement insert;
  insert.into = Value(Table{"t"});
  // The first row has one cell and the second has none, so the reader has to take a separate
  // length for each row.
  insert.data = Data(Data::ValuesExpression{{{{field_a, Value(true)}}, {}}});
  insert.update = Data(Data::UnsetExpression{{field_a}});
  round_trip(Statement(insert), "insert");

  LiveStatement live;
  live.expr.fields.push_back(Field::All{});
  live.what = Value(Table{"t"});
  // A present id that holds its default must stay distinct from an absent one.
  live.archived = Uuid{};
  // The optional must hold a value before it is assigned through on the next line, as
  // dereferencing an empty one is undefined.
  live.session.emplace();
  *live.session = Value(Object{});
  iam::Auth auth;
  auth.actor.res.level = iam::Level(iam::Level::Database{"ns", "db"});
  auth.actor.roles = {iam::Role::Editor, iam::Role::Owner};
  live.auth = auth;
  round_trip(Statement(live), "live");

  round_trip(Statement(ShowStatement{Table{"t"}, ShowSince(ShowSince::Versionstamp{12345}), 10u}), "show");
  round_trip(Statement(InfoStatement(InfoStatement::User{Ident{"u"}, Base(Base::Sc{Ident{"s"}})})), "info");
  round_trip(Statement(AnalyzeStatement(AnalyzeStatement::Idx{Ident{"t"}, Ident{"i"}})), "analyze");
  round_trip(Statement(OptionStatement{Ident{"IMPORT"}, true}), "option");
  round_trip(Statement(SleepStatement{Duration{1, 2}}), "sleep");
  round_trip(Statement(KillStatement{Value(Uuid{})}), "kill");
  IfelseStatement ifelse;
  ifelse.exprs.emplace_back(Value(true), Value(Number(std::int64_t{1})));
  // Gives the statement a closing branch that holds a default value, which must not come back as
  // no branch at all.
  ifelse.close.emplace();
  round_trip(Statement(ifelse), "ifelse");
  round_trip(Statement(ForeachStatement{Param{Ident{"x"}}, Value(Array{}), Block(std::vector<Entry>{Entry(ContinueStatement{})})}),
             "foreach");

  DefineTableStatement table;
  table.id = 7u;
  table.name = Ident{"room"};
  table.full = true;
  // The third member is absent while the fourth is present but empty. The two are stored
  // differently and must not be merged on reading.
  table.view = View{Fields{}, Tables{{Table{"src"}}}, std::nullopt, Groups{}};
  table.permissions = perms;
  table.changefeed = ChangeFeed{Duration{3600, 0}};
  table.comment = Strand{"rooms"};
  round_trip(DefineStatement(table), "define table");

  DefineFieldStatement field;
  field.name = field_a;
  field.what = Ident{"room"};
  field.kind = Kind(Kind::Option{Box<Kind>(Kind(Kind::String{}))});
  field.default_.emplace();
  *field.default_ = Value(Strand{"x"});
  round_trip(DefineStatement(field), "define field");

  DefineIndexStatement index;
  index.name = Ident{"i"};
  index.cols = Idioms{{field_a}};
  SearchParams search;
  search.az = Ident{"simple"};
  search.sc = Scoring(Scoring::Bm{1.2f, 0.75f});
  search.doc_ids_order = 100;
  index.index = Index(search);
  round_trip(DefineStatement(index), "define index search");
  MTreeParams mtree;
  mtree.dimension = 3;
  mtree.distance = Distance(Distance::Cosine{});
  mtree.vector_type = VectorType::F32;
  // Only the index kind changes here. The name and columns stay from the search index above, so
  // the two runs differ in the parameters alone.
  index.index = Index(mtree);
  round_trip(DefineStatement(index), "define index mtree");

  DefineAnalyzerStatement analyzer;
  analyzer.name = Ident{"a"};
  analyzer.tokenizers = std::vector<Tokenizer>{Tokenizer::Blank, Tokenizer::Class};
  analyzer.filters = std::vector<Filter>{Filter(Filter::Snowball{Language::English}), Filter(Filter::EdgeNgram{1, 3})};
  round_trip(DefineStatement(analyzer), "define analyzer");

  DefineFunctionStatement function;
  function.name = Ident{"f"};
  function.args.emplace_back(Ident{"x"}, Kind(Kind::Int{}));
  function.block = Block(std::vector<Entry>{Entry(std::in_place_index<0>, Value(Param{Ident{"x"}}))});
  round_trip(DefineStatement(function), "define function");

  round_trip(DefineStatement(DefineTokenStatement{Ident{"t"}, Base(Base::Db{}), Algorithm::Hs512, "key", std::nullopt}),
             "define token");
  round_trip(DefineStatement(DefineUserStatement{Ident{"u"}, Base(Base::Root{}), "hash", "code", {Ident{"Owner"}}, std::nullopt}),
             "define user");
  // This definition has an id and a comment while the next has neither, so both forms of these
  // optional members are covered.
  round_trip(DefineStatement(DefineNamespaceStatement{1u, Ident{"ns"}, Strand{"c"}}), "define namespace");
  round_trip(DefineStatement(DefineDatabaseStatement{std::nullopt, Ident{"db"}, std::nullopt, ChangeFeed{}}), "define database");
  round_trip(RemoveStatement(RemoveFieldStatement{field_a, Ident{"room"}}), "remove field");
  round_trip(RemoveStatement(RemoveModelStatement{Ident{"m"}, "1.0"}), "remove model");
}

}  // namespace engine_sql_stored_stored_roundtrip_test
}  // namespace tolvane::sql::stored
