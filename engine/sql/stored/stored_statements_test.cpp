// The stored forms of statements and their clauses: the bytes of each record, the older revisions
// that readers still accept, and the errors of damaged records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/test_support.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_statements_test {

using testing::Bytes8;
using testing::cat;
using testing::hex;

// Writes `x`, reads the bytes back to an equal record that used every byte, and gives the bytes.
template <class T>
std::function<Bytes8()> bytes_of(T x) {
  // The record moves into the closure, which does its work when make() is called and not while the
  // table is built. The checks inside are EXPECT and not ASSERT because a fatal gtest assertion
  // returns without a value, which a function returning Bytes8 can't do; after a failed write the
  // closure goes on and returns what it has.
  return [x = std::move(x)]() {
    Bytes8 out;
    auto written = stored_write(x, out);
    EXPECT_TRUE(written.has_value());
    StoredReader in(out);
    auto back = stored_read<T>(in);
    // error() is asked only when there is no value; the same test guards the dereference below.
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().to_string());
    if (back) {
      EXPECT_TRUE(*back == x);
    }
    // Equality alone would miss a reader that stops early: an empty CREATE ends in 00 for
    // `parallel`, and a reader that left that byte unread would still give an equal record.
    EXPECT_TRUE(in.empty());
    // The caller compares these bytes with literals, which catches a change made to the writer and
    // the reader together; the round trip above can't see that.
    return out;
  };
}

// One row of the layout table: `make` does the write and the round trip when called, `expected` is
// the literal layout, and `name` is printed with a mismatch.
struct ByteCase {
  std::string name;
  std::function<Bytes8()> make;
  Bytes8 expected;
};

// An idiom of a single field part. path("a") is stored as 01 01 01 04 01 01 61: idiom revision,
// one part, part revision, variant 04 for a field, identifier revision, length, letter.
Idiom path(std::string name) { return Idiom(std::vector<Part>{Part(Part::Field{Ident{std::move(name)}})}); }

TEST(StoredStatements, Bytes) {
  // Stored as 01 01 01 00 00: revision, one field, that field's revision, variant 00 for All, and
  // the flag that closes the record.
  Fields all;
  all.fields.push_back(Field(Field::All{}));
  // The letters alone; the row that uses them supplies the length byte 06 in front.
  const Bytes8 person = hex("70 65 72 73 6F 6E");
  // The extra () runs the write at once, since the bytes are needed while the table is built. The
  // Subquery row takes them as given, so it pins only the framing bytes 01 03 and not the SELECT
  // layout itself.
  const Bytes8 empty_select = bytes_of(SelectStatement{})();

  // CREATE ONLY PARALLEL shows how to read a row: 02 revision, 01 only, 01 00 an empty `what` list
  // with its own revision, 00 00 two absent options, 01 timeout present, 01 01 the revisions of
  // Timeout and its Duration, 05 00 seconds and nanoseconds, 01 parallel. Changing the order or
  // number of fields changes these literals, and with them the meaning of records already stored
  // at that revision.
  const std::vector<ByteCase> cases = {
      // write statements: revision 2 (1 for INSERT), every field in order
      {"CREATE empty", bytes_of(CreateStatement{}), hex("02 00 01 00 00 00 00 00")},
      {"UPDATE empty", bytes_of(UpdateStatement{}), hex("02 00 01 00 00 00 00 00 00")},
      {"DELETE empty", bytes_of(DeleteStatement{}), hex("02 00 01 00 00 00 00 00")},
      {"RELATE empty", bytes_of(RelateStatement{}), hex("02 00 01 00 01 00 01 00 00 00 00 00 00")},
      {"INSERT empty", bytes_of(InsertStatement{}), hex("01 01 00 01 00 00 00 00 00 00")},
      {"CREATE ONLY PARALLEL", bytes_of([] {
         CreateStatement s;
         s.only = true;
         s.parallel = true;
         s.timeout = Timeout{Duration{5, 0}};
         return s;
       }()),
       hex("02 01 01 00 00 00 01 01 01 05 00 01")},
      // clauses
      {"Fields empty", bytes_of(Fields{}), hex("01 00 00")},
      {"Fields *", bytes_of(all), hex("01 01 01 00 00")},
      {"Dir Out", bytes_of(Dir::Out), hex("01 01")},
      {"Tables empty", bytes_of(Tables{}), hex("01 00")},
      {"Graph without clauses", bytes_of(Graph{}), hex("01 01 00 01 00 00 01 00 00 00 00 00 00 00 00")},
      {"Orders a DESC", bytes_of(Orders{{Order{path("a"), false, false, false, false}}}),
       hex("01 01  01 01 01 01 04 01 01 61 00 00 00 00")},
      {"Cond true", bytes_of(Cond{Value(true)}), hex("01 01 02 01")},
      {"Data empty", bytes_of(Data{}), hex("01 00")},
      {"Data CONTENT none", bytes_of(Data(Data::ContentExpression{Value()})), hex("01 06 01 00")},
      // small statements, USE, queries
      {"USE NS a", bytes_of(UseStatement{"a", std::nullopt}), hex("01 01 01 61 00")},
      {"USE", bytes_of(UseStatement{}), hex("01 00 00")},
      {"BREAK", bytes_of(Statement(BreakStatement{})), hex("01 03 01")},
      {"SET x = true", bytes_of(SetStatement{"x", Value(true)}), hex("01 01 78 01 02 01")},
      {"empty query", bytes_of(Query{}), hex("01 01 00")},
      {"query BEGIN", bytes_of(Query{Statements({Statement(BeginStatement{})})}), hex("01 01 01 01 02 01")},
      {"query COMMIT", bytes_of(Query{Statements({Statement(CommitStatement{})})}), hex("01 01 01 01 06 01")},
      // REMOVE and SHOW
      {"REMOVE TABLE person", bytes_of(RemoveStatement(RemoveTableStatement{Ident{"person"}})),
       cat({hex("01 07 01 01 06"), person})},
      {"REMOVE USER a ON ROOT", bytes_of(RemoveStatement(RemoveUserStatement{Ident{"a"}, Base(Base::Root{})})),
       hex("01 0B 01 01 01 61 01 00")},
      {"REMOVE USER a ON SCOPE s", bytes_of(RemoveStatement(RemoveUserStatement{Ident{"a"}, Base(Base::Sc{Ident{"s"}})})),
       hex("01 0B 01 01 01 61 01 03 01 01 73")},
      {"SHOW CHANGES FOR TABLE t SINCE 5 LIMIT 10",
       bytes_of(ShowStatement{Table{"t"}, ShowSince(ShowSince::Versionstamp{5}), 10u}),
       hex("01 01 01 01 74 01 01 05 01 0A")},
      {"SHOW CHANGES SINCE 5", bytes_of(ShowStatement{std::nullopt, ShowSince(ShowSince::Versionstamp{5}), std::nullopt}),
       hex("01 00 01 01 05 00")},
      // enumerations
      {"Algorithm Hs512", bytes_of(Algorithm::Hs512), hex("01 06")},
      {"Base Db", bytes_of(Base(Base::Db{})), hex("01 02")},
      {"Base Sc x", bytes_of(Base(Base::Sc{Ident{"x"}})), hex("01 03 01 01 78")},
      {"Base Sc without a name", bytes_of(Base(Base::Sc{Ident{""}})), hex("01 03 01 00")},
      {"Constant MathPi", bytes_of(Constant::MathPi), hex("01 11")},
      {"Subquery SELECT", bytes_of(Subquery(SelectStatement{})), cat({hex("01 03"), empty_select})},
      // edges, KILL, THROW
      {"Edges out of t:1", bytes_of(Edges{Dir::Out, Thing{"t", Id(std::int64_t{1})}, Tables{}}),
       hex("01 01 01 01 01 74 01 00 02 01 00")},
      {"KILL none", bytes_of(KillStatement{Value()}), hex("01 01 00")},
      {"THROW true", bytes_of(ThrowStatement{Value(true)}), hex("01 01 02 01")},
      // blocks, RETURN, path lists, functions
      {"empty block", bytes_of(Block{}), hex("01 00")},
      {"block of BREAK", bytes_of(Block(std::vector<Entry>{Entry(BreakStatement{})})), hex("01 01 01 0D 01")},
      {"block of CONTINUE", bytes_of(Block(std::vector<Entry>{Entry(ContinueStatement{})})), hex("01 01 01 0E 01")},
      {"RETURN NONE", bytes_of(OutputStatement{Value(), std::nullopt}), hex("01 01 00 00")},
      {"Fetchs empty", bytes_of(Fetchs{}), hex("01 00")},
      {"Groups empty", bytes_of(Groups{}), hex("01 00")},
      {"Splits empty", bytes_of(Splits{}), hex("01 00")},
      {"Groups a", bytes_of(Groups{{Group{path("a")}}}), hex("01 01 01 01 01 01 04 01 01 61")},
      {"function f()", bytes_of(Function(Function::Normal{"f", {}})), hex("01 00 01 66 00")},
      {"script function", bytes_of(Function(Function::Script{Script{"x"}, {}})), hex("01 02 01 01 78 00")},
  };
  for (const auto& c : cases) {
    // Hex text makes a mismatch readable byte by byte, and EXPECT lets the remaining rows run
    // after one fails.
    EXPECT_EQ(util::hex_encode(c.make()), util::hex_encode(c.expected)) << c.name;
  }
}

// Reads `bytes` completely as a T.
template <class T>
T read_all(const Bytes8& bytes) {
  StoredReader in(bytes);
  auto r = stored_read<T>(in);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
  EXPECT_TRUE(in.empty());
  // A failed read gives T{}, so T must be default-constructible. A caller comparing the result
  // with an empty record would then find them equal, but the test still fails through the EXPECT
  // above.
  return r ? std::move(*r) : T{};
}

// Revision 1 of the write statements had no `only`: the same record without that byte reads back
// with `only` false, and is written again at revision 2.
template <class T>
void expect_revision_one(T x, const char* name) {
  // Adds the statement's name to failures raised inside read_all too, which has no name to print.
  SCOPED_TRACE(name);
  // Revision 1 has no place for `only`, so a true here would be lost and the comparison below
  // couldn't hold.
  x.only = false;
  Bytes8 now;
  ASSERT_TRUE(stored_write(x, now).has_value());
  // Revision numbers are varints, and one up to 250 takes a single byte, so now[0] is the whole
  // revision and index 1 starts the next field. The assertion keeps the edit below from being made
  // on another layout.
  ASSERT_EQ(now[0], 2);
  Bytes8 old = now;
  old.erase(old.begin() + 1);  // the `only` byte follows the revision
  // For an empty CREATE, 02 00 01 00 00 00 00 00 has now become 01 01 00 00 00 00 00.
  old[0] = 1;
  T back = read_all<T>(old);
  EXPECT_TRUE(back == x);
  EXPECT_FALSE(back.only);
}

// Filled `what` lists make a shifted read visible: an empty record has long runs of 00, and a
// reader off by one byte could still give something equal.
void add_two_tables(Values& what) {
  what.values.push_back(Value(Table{"cam_a"}));
  what.values.push_back(Value(Table{"cam_b"}));
}

// The statements fill different optional fields, so between them several present options are read
// in the old layout. An ASSERT that fails in expect_revision_one returns from that helper alone,
// and the statements after it are still tried.
TEST(StoredStatements, RevisionOneOfTheWriteStatements) {
  CreateStatement create;
  add_two_tables(create.what);
  create.data = Data(Data::ContentExpression{Value(true)});
  // `parallel` is the last byte of CREATE, so a slip in the width of an earlier field tends to
  // lose it.
  create.parallel = true;
  UpdateStatement update;
  add_two_tables(update.what);
  update.cond = Cond{Value(true)};
  update.output = Output(Output::After{});
  RelateStatement relate;
  relate.kind = Value(Table{"sees"});
  // The two ends differ in table and id, so a revision-1 reader that swapped `from` and `with`
  // would fail the comparison.
  relate.from = Value(Thing{"cam_a", Id(std::int64_t{1})});
  relate.with = Value(Thing{"room_north", Id(std::int64_t{2})});
  relate.uniq = true;
  DeleteStatement del;
  add_two_tables(del.what);
  del.timeout = Timeout{Duration{1, 0}};
  expect_revision_one(create, "create");
  expect_revision_one(update, "update");
  expect_revision_one(relate, "relate");
  expect_revision_one(del, "delete");

  // The bytes of an empty CREATE at revision 1.
  EXPECT_TRUE(read_all<CreateStatement>(hex("01 01 00 00 00 00 00")) == CreateStatement{});
  // INSERT has one revision.
  EXPECT_TRUE(read_all<InsertStatement>(hex("01 01 00 01 00 00 00 00 00 00")) == InsertStatement{});
}

TEST(StoredStatements, ARecordWrittenAgainKeepsItsBytes) {
  // What an older record reads to is written at the current revision, and reads back unchanged.
  CreateStatement old = read_all<CreateStatement>(hex("01 01 00 00 00 00 01"));
  Bytes8 out;
  ASSERT_TRUE(stored_write(old, out).has_value());
  // Seven bytes became eight: the revision is 02 and a 00 for `only` follows it, while the rest,
  // with the final 01 of `parallel`, is the same.
  EXPECT_EQ(util::hex_encode(out), util::hex_encode(hex("02 00 01 00 00 00 00 01")));
  EXPECT_TRUE(read_all<CreateStatement>(out) == old);
}

// Error texts are compared letter for letter, so these constants must match what to_string gives
// exactly. kDe has to stay first: the two constants after it are built from it during
// initialization, which runs in order of definition within a file.
const std::string kDe = "A deserialization error occured: ";
const std::string kEof = kDe + "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })";
// The number in brackets is the byte that was found: a bool byte of 2 is refused, not taken as
// true.
const std::string kBool2 = kDe + "InvalidBoolEncoding(2)";

template <class T>
std::function<std::string(const Bytes8&)> fails_as() {
  // T appears only in the body, so readers of different types share one signature and fit in one
  // table. A read that succeeds gives "ok", which no row expects, so input accepted by mistake
  // fails its row. How many bytes were consumed isn't checked.
  return [](const Bytes8& bytes) -> std::string {
    StoredReader in(bytes);
    auto r = stored_read<T>(in);
    return r ? std::string("ok") : r.error().to_string();
  };
}

// One row of the damage table: `read` comes from fails_as for the type under test, and `error` is
// the complete text, not a part of it.
struct ErrorCase {
  std::string name;
  std::function<std::string(const Bytes8&)> read;
  Bytes8 input;
  std::string error;
};

// The word variant in the texts covers both an unknown revision and an unknown kind: Field on 01
// 02 has a known revision and an unknown kind, Fields on 02 00 00 an unknown revision. A lone 03
// for RELATE gives the revision error and not end of input, so the revision is judged before the
// fields are read. The name is that of the nested record refused: Groups on 01 01 02 reports
// Group.
TEST(StoredStatements, DamagedRecords) {
  // Some inputs need working out. FB 2C 01 is a two-byte varint, 0x012C, so BEGIN is asked for
  // revision 300. FC FF FF FF FF gives Fields a count of 4294967295 with no entry behind it, and
  // the read must end in the end-of-input error. 01 02 01 0D 01 01 is a block of two entries: a
  // whole BREAK, then one that stops after its revision.
  const std::vector<ErrorCase> cases = {
      {"CREATE only byte 2", fails_as<CreateStatement>(), hex("02 02 01 00 00 00 00 00"), kBool2},
      {"CREATE without parallel", fails_as<CreateStatement>(), hex("02 00 01 00 00 00 00"), kEof},
      {"CREATE revision 3", fails_as<CreateStatement>(), hex("03 00"), kDe + "Unknown 'CreateStatement' variant 3."},
      {"UPDATE revision 0", fails_as<UpdateStatement>(), hex("00"), kDe + "Unknown 'UpdateStatement' variant 0."},
      {"RELATE revision 3", fails_as<RelateStatement>(), hex("03"), kDe + "Unknown 'RelateStatement' variant 3."},
      {"DELETE revision 3", fails_as<DeleteStatement>(), hex("03"), kDe + "Unknown 'DeleteStatement' variant 3."},
      {"INSERT revision 2", fails_as<InsertStatement>(), hex("02 01 00 01 00 00 00 00 00 00"),
       kDe + "Unknown 'InsertStatement' variant 2."},
      {"SELECT revision 3", fails_as<SelectStatement>(), hex("03"), kDe + "Unknown 'SelectStatement' variant 3."},
      {"SELECT only byte 2", fails_as<SelectStatement>(), hex("02 01 00 00 00 02"), kBool2},
      {"LIVE revision 3", fails_as<LiveStatement>(), hex("03"), kDe + "Unknown 'LiveStatement' variant 3."},
      {"LIVE empty input", fails_as<LiveStatement>(), {}, kEof},
      {"Field variant 2", fails_as<Field>(), hex("01 02"), kDe + "Unknown 'Field' variant 2."},
      {"Fields revision 2", fails_as<Fields>(), hex("02 00 00"), kDe + "Unknown 'Fields' variant 2."},
      {"Fields flag 2", fails_as<Fields>(), hex("01 00 02"), kBool2},
      {"Fields count past the input", fails_as<Fields>(), hex("01 FC FF FF FF FF"), kEof},
      {"Dir index 3", fails_as<Dir>(), hex("01 03"), kDe + "Unknown 'Dir' variant 3."},
      {"Graph revision 2", fails_as<Graph>(), hex("02"), kDe + "Unknown 'Graph' variant 2."},
      {"Order direction byte 2", fails_as<Orders>(), hex("01 01 01 01 01 01 04 01 01 61 00 00 00 02"), kBool2},
      {"Orders revision 2", fails_as<Orders>(), hex("02 00"), kDe + "Unknown 'Orders' variant 2."},
      {"Data variant 10", fails_as<Data>(), hex("01 0A"), kDe + "Unknown 'Data' variant 10."},
      {"Data option marker 2", fails_as<std::optional<Data>>(), hex("02"), kDe + "Invalid option value 2"},
      {"query with statement 27", fails_as<Query>(), hex("01 01 01 01 1B 01"), kDe + "Unknown 'Statement' variant 27."},
      {"BREAK revision 2", fails_as<Statement>(), hex("01 03 02"), kDe + "Unknown 'BreakStatement' variant 2."},
      {"SET revision 2", fails_as<SetStatement>(), hex("02"), kDe + "Unknown 'SetStatement' variant 2."},
      {"BEGIN revision 300", fails_as<Statement>(), hex("01 02 FB 2C 01"), kDe + "Unknown 'BeginStatement' variant 300."},
      {"OPTION flag 2", fails_as<OptionStatement>(), hex("01 01 01 61 02"), kBool2},
      {"EXPLAIN flag 2", fails_as<Explain>(), hex("01 02"), kBool2},
      {"Algorithm revision 2", fails_as<Algorithm>(), hex("02 00"), kDe + "Unknown 'Algorithm' variant 2."},
      {"Constant index 21", fails_as<Constant>(), hex("01 15"), kDe + "Unknown 'Constant' variant 21."},
      {"REMOVE kind 13", fails_as<RemoveStatement>(), hex("01 0D"), kDe + "Unknown 'RemoveStatement' variant 13."},
      {"SHOW since kind 2", fails_as<ShowStatement>(), hex("01 00 01 02"), kDe + "Unknown 'ShowSince' variant 2."},
      {"Edges cut short", fails_as<Edges>(), hex("01 01 01"), kEof},
      {"KILL without its value", fails_as<KillStatement>(), hex("01"), kEof},
      {"block entry kind 250", fails_as<Block>(), hex("01 01 01 FA"), kDe + "Unknown 'Entry' variant 250."},
      {"block cut inside an entry", fails_as<Block>(), hex("01 02 01 0D 01 01"), kEof},
      {"block revision 2", fails_as<Block>(), hex("02 00"), kDe + "Unknown 'Block' variant 2."},
      {"RETURN fetch marker 2", fails_as<OutputStatement>(), hex("01 01 00 02"), kDe + "Invalid option value 2"},
      {"RETURN revision 0", fails_as<OutputStatement>(), hex("00"), kDe + "Unknown 'OutputStatement' variant 0."},
      {"Groups entry revision 2", fails_as<Groups>(), hex("01 01 02"), kDe + "Unknown 'Group' variant 2."},
      {"Function variant 3", fails_as<Function>(), hex("01 03"), kDe + "Unknown 'Function' variant 3."},
      {"Function revision 2", fails_as<Function>(), hex("02 00"), kDe + "Unknown 'Function' variant 2."},
      {"Data revision 2", fails_as<Data>(), hex("02 00"), kDe + "Unknown 'Data' variant 2."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.input), c.error) << c.name;
  }
}

}  // namespace engine_sql_stored_stored_statements_test
}  // namespace tolvane::sql::stored
