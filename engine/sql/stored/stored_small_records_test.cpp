// Records read on their own from stored bytes: the small statements, the REMOVE kinds, the clause
// items of ORDER/GROUP/SPLIT/FETCH, the access records and the analyzer languages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/statement_records.h"
#include "engine/sql/stored/test_support.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_small_records_test {

using testing::Bytes8;
using testing::hex;

// The prefix comes first because `kEof` is built from it, and globals in one source file are
// initialised in order. Both are compared character by character, so their wording must equal the
// reader's messages exactly.
const std::string kDe = "A deserialization error occured: ";
const std::string kEof = kDe + "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })";

// Writes `x` and checks the bytes read back to an equal record that used all of them.
template <class T>
std::function<Bytes8()> bytes_of(T x) {
  // The record moves into the closure and nothing is encoded until the loop calls it, so failures
  // are reported there and not while the table is being built. The checks are EXPECT because
  // ASSERT needs a function that returns void.
  return [x = std::move(x)]() {
    Bytes8 out;
    EXPECT_TRUE(stored_write(x, out).has_value());
    StoredReader in(out);
    auto back = stored_read<T>(in);
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().to_string());
    // The EXPECT above doesn't stop the function, so a failed read has to be kept from being
    // dereferenced here.
    if (back) {
      EXPECT_TRUE(*back == x);
    }
    EXPECT_TRUE(in.empty());
    return out;
  };
}

// Reduces a read of any type to one string, "ok" or the error text, so a single table can mix
// record types. Leftover bytes aren't looked at, so "ok" means only that a record was decoded.
template <class T>
std::function<std::string(const Bytes8&)> reads_as() {
  return [](const Bytes8& bytes) -> std::string {
    StoredReader in(bytes);
    auto r = stored_read<T>(in);
    return r ? std::string("ok") : r.error().to_string();
  };
}

// Makes an idiom with a single field part, the shortest form that still runs through the nested
// idiom, part and name records.
Idiom path(std::string name) { return Idiom(std::vector<Part>{Part(Part::Field{Ident{std::move(name)}})}); }

TEST(StoredSmallRecords, Bytes) {
  struct Case {
    std::string name;
    std::function<Bytes8()> make;
    Bytes8 expected;
  };
  // The bytes are idiom revision 1, one part, part revision 1, part kind 4, name revision 1,
  // length 1 and 61 for the letter a. The clause cases below place them after their own revision
  // byte.
  const Bytes8 idiom_a = hex("01 01 01 04 01 01 61");
  // The range t:1..<10 shows the layout. After revision 01 comes the table as 01 74, then the
  // included bound as 01 and the excluded one as 02. Both ids begin with 01 00, revision and
  // integer kind, and end in a zigzag number, so 1 is stored as 02 and 10 as 14, which is 20 in
  // decimal. For optional clauses, 00 alone means absent, while 01 01 00 is a present list of
  // revision 1 with no items.
  const std::vector<Case> cases = {
      {"BEGIN", bytes_of(BeginStatement{}), hex("01")},
      {"BREAK", bytes_of(BreakStatement{}), hex("01")},
      {"CONTINUE", bytes_of(ContinueStatement{}), hex("01")},
      {"CANCEL", bytes_of(CancelStatement{}), hex("01")},
      {"COMMIT", bytes_of(CommitStatement{}), hex("01")},
      {"Order a NUMERIC ASC", bytes_of(Order{path("a"), false, false, true, true}),
       testing::cat({hex("01"), idiom_a, hex("00 00 01 01")})},
      {"Group a", bytes_of(Group{path("a")}), testing::cat({hex("01"), idiom_a})},
      {"Split a", bytes_of(Split{path("a")}), testing::cat({hex("01"), idiom_a})},
      {"Fetch a", bytes_of(Fetch{path("a")}), testing::cat({hex("01"), idiom_a})},
      {"REMOVE NAMESPACE n", bytes_of(RemoveNamespaceStatement{Ident{"n"}}), hex("01 01 01 6E")},
      {"REMOVE FUNCTION f", bytes_of(RemoveFunctionStatement{Ident{"f"}}), hex("01 01 01 66")},
      {"REMOVE ANALYZER z", bytes_of(RemoveAnalyzerStatement{Ident{"z"}}), hex("01 01 01 7A")},
      {"REMOVE PARAM p", bytes_of(RemoveParamStatement{Ident{"p"}}), hex("01 01 01 70")},
      {"REMOVE MODEL m 1", bytes_of(RemoveModelStatement{Ident{"m"}, "1"}), hex("01 01 01 6D 01 31")},
      {"REMOVE TOKEN t ON NS", bytes_of(RemoveTokenStatement{Ident{"t"}, Base(Base::Ns{})}), hex("01 01 01 74 01 01")},
      {"REMOVE USER u ON ROOT", bytes_of(RemoveUserStatement{Ident{"u"}, Base(Base::Root{})}), hex("01 01 01 75 01 00")},
      {"Level Root", bytes_of(iam::Level(iam::Level::Root{})), hex("01 01")},
      {"Resource", bytes_of(iam::Resource{"r", iam::ResourceKind::Actor, iam::Level(iam::Level::Root{})}),
       hex("01 01 72 01 0E 01 01")},
      // analyzer languages: revision 1 and the index
      {"Language Arabic", bytes_of(Language::Arabic), hex("01 00")},
      {"Language English", bytes_of(Language::English), hex("01 03")},
      {"Language Turkish", bytes_of(Language::Turkish), hex("01 10")},
      {"Snowball filter", bytes_of(Filter(Filter::Snowball{Language::German})), hex("01 04 01 05")},
      // optional clauses, order lists and ranges
      {"no ORDER BY", bytes_of(std::optional<Orders>{}), hex("00")},
      {"empty ORDER BY", bytes_of(std::optional<Orders>(Orders{})), hex("01 01 00")},
      {"ORDER BY a", bytes_of(Orders{{Order{path("a"), false, false, false, true}}}),
       testing::cat({hex("01 01 01"), idiom_a, hex("00 00 00 01")})},
      {"no EXPLAIN", bytes_of(std::optional<Explain>{}), hex("00")},
      {"EXPLAIN FULL", bytes_of(std::optional<Explain>(Explain{true})), hex("01 01 01")},
      {"range t:..", bytes_of(Range{"t", Bound(Bound::Unbounded{}), Bound(Bound::Unbounded{})}), hex("01 01 74 00 00")},
      {"range t:1..<10",
       bytes_of(Range{"t", Bound(Bound::Included{Id(std::int64_t{1})}), Bound(Bound::Excluded{Id(std::int64_t{10})})}),
       hex("01 01 74 01 01 00 02 02 01 00 14")},
      {"INFO FOR TABLE x", bytes_of(InfoStatement(InfoStatement::Tb{Ident{"x"}})), hex("01 04 01 01 78")},
      {"INFO FOR DB", bytes_of(InfoStatement(InfoStatement::Db{})), hex("01 02")},
      {"ml::m<1.0.0>(1,2)", bytes_of(Model{"m", "1.0.0", {Value(Number(std::int64_t{1})), Value(Number(std::int64_t{2}))}}),
       hex("01 01 6D 05 31 2E 30 2E 30 02 01 03 01 00 02 01 03 01 00 04")},
      {"f()", bytes_of(Function(Function::Normal{"f", {}})), hex("01 00 01 66 00")},
  };
  for (const auto& c : cases) {
    // Both sides are turned into hex so that a mismatch prints readable bytes. EXPECT lets the
    // remaining cases run after a failure.
    EXPECT_EQ(util::hex_encode(c.make()), util::hex_encode(c.expected)) << c.name;
  }
}

// Covers three kinds of failure: an unknown revision or index, an option mark or flag outside its
// range, and input that ends too early. The full message is compared, so the type name and the
// number in it are checked as well.
TEST(StoredSmallRecords, DamagedBytes) {
  struct Case {
    std::string name;
    std::function<std::string(const Bytes8&)> read;
    Bytes8 input;
    std::string expected;
  };
  // Orders revision 70000 is read from 01 for present, then FC, which announces four low-first
  // bytes. 70 11 01 00 is 65536 + 4464 = 70000, too large for 16 bits, so it fails before the
  // revision is looked up and gives another message than revision 2. The cut Order input holds the
  // idiom and the first of four flags, and ends at the second. Language 11 is 17 in decimal, one
  // past Turkish at 16.
  const std::vector<Case> cases = {
      {"BREAK alone", reads_as<BreakStatement>(), hex("01"), "ok"},
      {"BREAK revision 2", reads_as<BreakStatement>(), hex("02"), kDe + "Unknown 'BreakStatement' variant 2."},
      {"COMMIT from nothing", reads_as<CommitStatement>(), {}, kEof},
      {"Order revision 2", reads_as<Order>(), hex("02"), kDe + "Unknown 'Order' variant 2."},
      {"Order cut before its flags", reads_as<Order>(), hex("01 01 01 01 04 01 01 61 00"), kEof},
      {"Split revision 2", reads_as<Split>(), hex("02"), kDe + "Unknown 'Split' variant 2."},
      {"Fetch revision 2", reads_as<Fetch>(), hex("02"), kDe + "Unknown 'Fetch' variant 2."},
      {"REMOVE MODEL without version", reads_as<RemoveModelStatement>(), hex("01 01 01 6D"), kEof},
      {"REMOVE TOKEN base 4", reads_as<RemoveTokenStatement>(), hex("01 01 01 74 01 04"),
       kDe + "Unknown 'Base' variant 4."},
      {"REMOVE USER revision 2", reads_as<RemoveUserStatement>(), hex("02"),
       kDe + "Unknown 'RemoveUserStatement' variant 2."},
      {"Level index 5", reads_as<iam::Level>(), hex("01 05"), kDe + "Unknown 'Level' variant 5."},
      {"Language 1 3", reads_as<Language>(), hex("01 03"), "ok"},
      {"Language index 17", reads_as<Language>(), hex("01 11"), kDe + "Unknown 'Language' variant 17."},
      {"Language revision 2", reads_as<Language>(), hex("02 03"), kDe + "Unknown 'Language' variant 2."},
      {"Language without index", reads_as<Language>(), hex("01"), kEof},
      {"option mark 2", reads_as<std::optional<Orders>>(), hex("02"), kDe + "Invalid option value 2"},
      {"option mark 255", reads_as<std::optional<Orders>>(), hex("FF"), kDe + "Invalid option value 255"},
      {"option from nothing", reads_as<std::optional<Orders>>(), {}, kEof},
      {"present option without its member", reads_as<std::optional<Orders>>(), hex("01"), kEof},
      {"Orders revision 2", reads_as<std::optional<Orders>>(), hex("01 02"), kDe + "Unknown 'Orders' variant 2."},
      {"Orders revision 70000", reads_as<std::optional<Orders>>(), hex("01 FC 70 11 01 00"),
       kDe + "Custom(\"Invalid u16 70000: you may have a version disagreement?\")"},
      {"flag byte 7", reads_as<Explain>(), hex("01 07"), kDe + "InvalidBoolEncoding(7)"},
      {"range revision 2", reads_as<Range>(), hex("02"), kDe + "Unknown 'Range' variant 2."},
      {"range bound kind 3", reads_as<Range>(), hex("01 01 74 03"), kDe + "Unknown variant index"},
      {"INFO revision 2", reads_as<InfoStatement>(), hex("02 00"), kDe + "Unknown 'InfoStatement' variant 2."},
      {"INFO kind 9", reads_as<InfoStatement>(), hex("01 09"), kDe + "Unknown 'InfoStatement' variant 9."},
      {"model revision 2", reads_as<Model>(), hex("02"), kDe + "Unknown 'Model' variant 2."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.input), c.expected) << c.name;
  }
}

// The named forms are the generic codec for one type; a live query's registration reads back whole
// or answers the engine's Revision error.
TEST(StoredSmallRecords, NamedStatementForms) {
  LiveStatement live;
  // A nonzero byte makes an id that was left at its default show up as a difference.
  live.id.bytes[0] = 7;
  live.what = Value(Table{"cam_a"});
  live.session.emplace();
  *live.session = Value(true);
  StoredBytes bytes;
  ASSERT_TRUE(live_statement_revisioned_write(live, bytes).has_value());
  auto back = live_statement_from_stored_bytes(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == live);
  // The session is also checked by itself, so a lost one is noticed even if the comparison of
  // whole statements did not cover it. The presence check has to come before the dereference.
  ASSERT_TRUE(back->session.has_value());
  EXPECT_TRUE(*back->session == Value(true));

  // Dropping the last byte leaves a valid revision and valid early fields, so the failure comes
  // from the end of the record. The message then carries a further prefix in front of the usual
  // one.
  bytes.pop_back();
  auto cut = live_statement_from_stored_bytes(bytes);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().to_string(), "Versioned error: " + kEof);
  // A single byte is enough, since the revision is read first and an unknown one is refused before
  // more input is needed.
  const Bytes8 revision3 = hex("03");
  EXPECT_EQ(live_statement_from_stored_bytes(revision3).error().to_string(),
            "Versioned error: " + kDe + "Unknown 'LiveStatement' variant 3.");

  // Sets a direction and an alias and leaves the other members at their defaults. The random graph
  // steps of the round-trip tests never set an alias.
  Graph graph;
  graph.dir = Dir::Both;
  graph.alias = path("g");
  StoredBytes graph_bytes;
  ASSERT_TRUE(graph_revisioned_write(graph, graph_bytes).has_value());
  StoredReader in(graph_bytes);
  auto graph_back = graph_revisioned_read(in);
  ASSERT_TRUE(graph_back.has_value());
  EXPECT_TRUE(*graph_back == graph);

  StoredBytes idiom_bytes;
  ASSERT_TRUE(idiom_serialize_revisioned(path("a"), idiom_bytes).has_value());
  // This named writer must give the same bytes as the generic codec, which are the ones used for
  // `idiom_a` above.
  EXPECT_EQ(util::hex_encode(idiom_bytes), util::hex_encode(hex("01 01 01 04 01 01 61")));
}

}  // namespace engine_sql_stored_stored_small_records_test
}  // namespace tolvane::sql::stored
