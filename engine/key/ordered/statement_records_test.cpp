// Statements, clauses, value parts and definitions in the key form: worked bytes that read back to
// the record and are written again unchanged, and damaged keys with the reader's texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/key/ordered/definition_codec.h"
#include "engine/key/ordered/record_codec.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_statement_records_test {

using testing::hex;
using testing::to_hex;

// Pins the exact key bytes of statements, clauses and definitions by reading hand-written hex and
// comparing it with records built in code. WorkedBytes runs each pair through decodes, which
// reads, compares and writes again, so either direction drifting from the stored form fails.
// DamagedKeys feeds cut or out-of-range bytes to single readers and compares the whole error text.
// The last tests compare finished keys, because their byte order is what sorts the records.
// Changing an expected byte string here means that keys already written under the old form would
// read differently.
sql::Idiom path(std::string name) {
  return sql::Idiom(std::vector<sql::Part>{sql::Part(sql::Part::Field{sql::Ident{std::move(name)}})});
}
sql::Value int_value(std::int64_t n) { return sql::Value(sql::Number(n)); }
sql::Id int_id(std::int64_t n) { return sql::Id(n); }
// A lone star is written as 00 00 00 00 for the field, 01 for the end of the list and 00 for the
// flag that follows the list.
sql::Fields all_fields() {
  sql::Fields f;
  f.fields.push_back(sql::Field(sql::Field::All{}));
  return f;
}
// Full has index 1, so this record is 00 00 00 01 four times, the string called full4 in
// WorkedBytes.
sql::Permissions all_full() {
  sql::Permissions p;
  p.select = sql::Permission::Full{};
  p.create = sql::Permission::Full{};
  p.update = sql::Permission::Full{};
  p.delete_ = sql::Permission::Full{};
  return p;
}
// Only the two end bytes are set, which is enough to show a shifted or reversed UUID. uuid_key
// spells out the same sixteen bytes, so the two must change together.
sql::Uuid uuid_of(std::uint8_t first) {
  sql::Uuid u;
  u.bytes[0] = first;
  u.bytes[15] = 0xEE;
  return u;
}
// The eight leading bytes are the length, 0x10 for sixteen, and the UUID bytes follow: the given
// one, fourteen zeros and EE.
std::string uuid_key(std::uint8_t first) {
  return fmt::format("00 00 00 00 00 00 00 10 {:02X} 00 00 00 00 00 00 00 00 00 00 00 00 00 00 EE", first);
}

// Reads `bytes` as a T with its own reader: equal to `expected`, every byte used, and written back
// to the same bytes. Gives "" or what went wrong.
template <class T>
std::function<std::string()> decodes(std::string bytes, T expected) {
  // The check runs later, when the test loops over its cases, so the closure owns both the hex
  // text and the expected record. T comes from the second argument and selects the reader and the
  // writer.
  return [bytes = std::move(bytes), expected = std::move(expected)]() -> std::string {
    const KeyBytes in_bytes = hex(bytes);
    // A span does not own its bytes, so the decoded hex is held in a named variable for as long as
    // the reader is used.
    Reader in{std::span<const std::uint8_t>(in_bytes)};
    auto back = ordered_read<T>(in);
    if (!back) return "read failed: " + back.error().to_string();
    if (!(*back == expected)) return "read another record";
    // Checked after equality, so a reader that finds the right record but leaves its last bytes
    // unread is reported as such.
    if (!in.empty()) return "bytes left over";
    KeyBytes out;
    // Writes the expected record and not the one just read, so the writer is tested against a
    // value that never went through the reader.
    auto written = ordered_write(expected, out);
    if (!written) return "write failed: " + written.error().to_string();
    if (out != in_bytes) return "written as " + to_hex(out);
    return "";
  };
}

TEST(StatementKeys, WorkedBytes) {
  // Value index 3 is a number, number kind 0 is an integer, and the last eight bytes are the
  // integer with its sign bit flipped. That flip turns 1 into 80 00 00 00 00 00 00 01 and makes
  // negative integers sort before positive ones.
  const std::string int1 = "00 00 00 03 00 00 00 00 80 00 00 00 00 00 00 01";
  const std::string full4 = "00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01";

  sql::CreateStatement create;
  create.what.values.push_back(sql::Value(sql::Table{"person"}));
  sql::SelectStatement select;
  select.expr = all_fields();
  select.what.values.push_back(sql::Value(sql::Table{"t"}));
  sql::LiveStatement live;
  // The two UUIDs differ in their first byte, so swapping id and node would fail the comparison.
  live.id = uuid_of(0xA1);
  live.node = uuid_of(0xB2);
  live.expr = all_fields();
  live.what = sql::Value(sql::Table{"t"});
  // In the key this is the text "root", resource kind 0x0E, level 1, then the role list holding
  // Owner as 2 and its closing 01.
  iam::Actor actor{iam::Resource{"root", iam::ResourceKind::Actor, iam::Level(iam::Level::Root{})}, {iam::Role::Owner}};
  sql::DefineDatabaseStatement database;
  // An optional field starts with a tag byte: 01 and the value when set, here 01 00 00 00 07, or a
  // lone 00 when absent.
  database.id = 7u;
  database.name = sql::Ident{"app"};
  database.comment = sql::Strand{"hi"};
  sql::DefineTableStatement table;
  table.id = 1u;
  table.name = sql::Ident{"t"};
  // Just one of the flags near the table name is set, so its 01 between zero bytes shows that it
  // is written in its own place.
  table.full = true;
  table.permissions = all_full();
  // Floats have their sign bit flipped when positive: 1.2f is 3F 99 99 9A and becomes BF 99 99 9A,
  // and 0.75f is 3F 40 00 00 and becomes BF 40 00 00. The eight numbers after the scoring take
  // four bytes each.
  sql::SearchParams search{sql::Ident{"like"}, false, sql::Scoring(sql::Scoring::Bm{1.2f, 0.75f}), 100, 100, 100, 100,
                           100, 100, 100, 100};
  sql::MTreeParams mtree;
  mtree.dimension = 3;
  // Distance1 and Distance number their kinds separately: Euclidean is 0 in the first and 2 in the
  // second. The two fields sit side by side in the key, so using one numbering for both would
  // break it.
  mtree._distance = sql::Distance1(sql::Distance1::Euclidean{});
  mtree.distance = sql::Distance(sql::Distance::Euclidean{});
  // Capacity and dimension take two bytes, 00 28 and 00 03, while the order and cache numbers
  // after them take four.
  mtree.capacity = 40;
  mtree.doc_ids_order = mtree.doc_ids_cache = mtree.mtree_cache = 100;
  const std::string hundreds8 = "00000064 00000064 00000064 00000064 00000064 00000064 00000064 00000064";

  // The check returns a message instead of asserting, so one loop can run cases whose records have
  // different types.
  struct Case {
    std::string name;
    std::function<std::string()> check;
  };
  // Bars and spaces only group the bytes for the reader of the test. The same record can carry a
  // different prefix by context: RETURN NULL is 00 00 00 01 00 alone, gains 00 00 00 11 as a
  // Statement and 00 00 00 02 as a Subquery. KNN 3 MINKOWSKI 2 reads as operator 0x28, the count
  // 3, tag 01 for a distance, distance kind 6, number kind 0, then 2 with its sign bit flipped.
  const std::vector<Case> cases = {
      // data statements and their clauses
      {"RETURN NULL", decodes(std::string("00 00 00 01 | 00"), sql::OutputStatement{sql::Value(sql::Value::Null{}), {}})},
      {"CREATE person", decodes(std::string("00 | 00 00 00 0F 70 65 72 73 6F 6E 00 01 | 00 | 00 | 00 | 00"), create)},
      {"SELECT * FROM t", decodes(std::string("00 00 00 00 01 00 | 00 | 00 | 00 00 00 0F 74 00 01 | 00 00 00 00 00 00 00 00 00 00 00 00"), select)},
      {"LET $x = 1", decodes("78 00 | " + int1, sql::SetStatement{"x", int_value(1)})},
      {"SHOW CHANGES FOR TABLE t SINCE 5 LIMIT 10",
       decodes(std::string("01 74 00 | 00 00 00 01 00 00 00 00 00 00 00 05 | 01 00 00 00 0A"),
               sql::ShowStatement{sql::Table{"t"}, sql::ShowSince(sql::ShowSince::Versionstamp{5}), 10u})},
      {"OPTION x", decodes(std::string("78 00 | 01"), sql::OptionStatement{sql::Ident{"x"}, true})},
      {"LIVE SELECT * FROM t",
       decodes(uuid_key(0xA1) + uuid_key(0xB2) + "00 00 00 00 01 00 | 00 00 00 0F 74 00 | 00 | 00 | 00 | 00 | 00", live)},
      {"ORDER BY a DESC", decodes(std::string("00 00 00 04 61 00 01 | 00 | 00 | 00 | 00"), sql::Order{path("a"), false, false, false, false})},
      {"ORDER BY a NUMERIC ASC", decodes(std::string("00 00 00 04 61 00 01 | 00 | 00 | 01 | 01"), sql::Order{path("a"), false, false, true, true})},
      {"Permissions FULL", decodes(full4, all_full())},
      {"Actor root", decodes(std::string("72 6F 6F 74 00 | 00 00 00 0E | 00 00 00 01 | 00 00 00 02 01"), actor)},
      // boxed value parts
      {"Cast <int> 5", decodes(std::string("00 00 00 08 | 00 00 00 03 00 00 00 00 80 00 00 00 00 00 00 05"),
                               sql::Cast{sql::Kind(sql::Kind::Int{}), int_value(5)})},
      {"Range person:1..5",
       decodes(std::string("70 65 72 73 6F 6E 00 | 00 00 00 01 00 00 00 00 80 00 00 00 00 00 00 01 | "
                           "00 00 00 02 00 00 00 00 80 00 00 00 00 00 00 05"),
               sql::Range{"person", sql::Bound(sql::Bound::Included{int_id(1)}), sql::Bound(sql::Bound::Excluded{int_id(5)})})},
      {"Range t:..", decodes(std::string("74 00 | 00 00 00 00 | 00 00 00 00"),
                             sql::Range{"t", sql::Bound(sql::Bound::Unbounded{}), sql::Bound(sql::Bound::Unbounded{})})},
      {"Edges person:1->likes",
       decodes(std::string("00 00 00 01 | 70 65 72 73 6F 6E 00 00 00 00 00 80 00 00 00 00 00 00 01 | 6C 69 6B 65 73 00 01"),
               sql::Edges{sql::Dir::Out, sql::Thing{"person", int_id(1)}, sql::Tables{{sql::Table{"likes"}}}})},
      {"Model m<1.0.0>(1)", decodes("6D 00 | 31 2E 30 2E 30 00 | " + int1 + " 01", sql::Model{"m", "1.0.0", {int_value(1)}})},
      {"Mock person:10", decodes(std::string("00 00 00 00 | 70 65 72 73 6F 6E 00 | 00 00 00 00 00 00 00 0A"),
                                 sql::Mock(sql::Mock::Count{"person", 10}))},
      {"Mock person:1..5", decodes(std::string("00 00 00 01 | 70 65 72 73 6F 6E 00 | 00 00 00 00 00 00 00 01 | 00 00 00 00 00 00 00 05"),
                                   sql::Mock(sql::Mock::Range{"person", 1, 5}))},
      {"KNN 3", decodes(std::string("00 00 00 28 | 00 00 00 03 | 00"), sql::Operator(sql::Operator::Knn{3, std::nullopt}))},
      {"KNN 3 MINKOWSKI 2",
       decodes(std::string("00 00 00 28 | 00 00 00 03 | 01 00 00 00 06 00 00 00 00 80 00 00 00 00 00 00 02"),
               sql::Operator(sql::Operator::Knn{3, sql::Distance(sql::Distance::Minkowski{sql::Number(std::int64_t{2})})}))},
      {"ANALYZE INDEX i ON t", decodes(std::string("00 00 00 00 74 00 69 00"),
                                       sql::AnalyzeStatement(sql::AnalyzeStatement::Idx{sql::Ident{"t"}, sql::Ident{"i"}}))},
      // the statement union
      {"BEGIN", decodes(std::string("00 00 00 02"), sql::Statement(sql::BeginStatement{}))},
      {"COMMIT", decodes(std::string("00 00 00 06"), sql::Statement(sql::CommitStatement{}))},
      {"USE NS a", decodes(std::string("00 00 00 1A 01 61 00 00"), sql::Statement(sql::UseStatement{"a", std::nullopt}))},
      {"SLEEP 1s", decodes(std::string("00 00 00 17 00 00 00 00 00 00 00 01 00 00 00 00"),
                           sql::Statement(sql::SleepStatement{sql::Duration{1, 0}}))},
      {"RETURN NULL as a statement", decodes(std::string("00 00 00 11 00 00 00 01 00"),
                                             sql::Statement(sql::OutputStatement{sql::Value(sql::Value::Null{}), {}}))},
      {"RETURN NULL as a subquery", decodes(std::string("00 00 00 02 00 00 00 01 00"),
                                            sql::Subquery(sql::OutputStatement{sql::Value(sql::Value::Null{}), {}}))},
      // definitions and removals
      {"DEFINE NAMESPACE test", decodes(std::string("00 | 74 65 73 74 00 | 00"),
                                        sql::DefineNamespaceStatement{std::nullopt, sql::Ident{"test"}, std::nullopt})},
      {"DEFINE DATABASE app", decodes(std::string("01 00 00 00 07 | 61 70 70 00 | 01 68 69 00 | 00"), database)},
      {"DEFINE TABLE t", decodes("01 00 00 00 01 | 74 00 | 00 | 01 | 00 | " + full4 + " | 00 | 00", table)},
      {"REMOVE EVENT e ON t", decodes(std::string("65 00 | 74 00"), sql::RemoveEventStatement{sql::Ident{"e"}, sql::Ident{"t"}})},
      {"REMOVE USER u ON DATABASE",
       decodes(std::string("75 00 | 00 00 00 02"), sql::RemoveUserStatement{sql::Ident{"u"}, sql::Base(sql::Base::Db{})})},
      {"REMOVE FIELD a ON t", decodes(std::string("00 00 00 04 61 00 01 | 74 00"), sql::RemoveFieldStatement{path("a"), sql::Ident{"t"}})},
      {"REMOVE MODEL m 1", decodes(std::string("6D 00 | 31 00"), sql::RemoveModelStatement{sql::Ident{"m"}, "1"})},
      // index parameters
      {"SearchParams Bm", decodes("6C 69 6B 65 00 | 00 | 00 00 00 00 BF 99 99 9A BF 40 00 00 | " + hundreds8, search)},
      {"MTreeParams", decodes(std::string("00 03 | 00 00 00 00 | 00 00 00 02 | 00 00 00 00 | 00 28 | 00 00 00 64 | 00 00 00 64 | 00 00 00 64"), mtree)},
      // analyzer languages: the index, sorted by index rather than name
      {"Language Arabic", decodes(std::string("00 00 00 00"), sql::Language::Arabic)},
      {"Language Turkish", decodes(std::string("00 00 00 10"), sql::Language::Turkish)},
      {"INFO FOR TABLE t", decodes(std::string("00 00 00 04 74 00"), sql::InfoStatement(sql::InfoStatement::Tb{sql::Ident{"t"}}))},
      {"Data empty", decodes(std::string("00 00 00 00"), sql::Data{})},
      {"Data SET nothing", decodes(std::string("00 00 00 01 01"), sql::Data(sql::Data::SetExpression{}))},
      {"Data VALUES nothing", decodes(std::string("00 00 00 08 01"), sql::Data(sql::Data::ValuesExpression{}))},
      {"Data UNSET a", decodes(std::string("00 00 00 02 | 00 00 00 04 61 00 01 | 01"), sql::Data(sql::Data::UnsetExpression{{path("a")}}))},
      {"Part .len()", decodes(std::string("00 00 00 0A 6C 65 6E 00 01"), sql::Part(sql::Part::Method{"len", {}}))},
      {"Part [3]", decodes(std::string("00 00 00 05 00 00 00 00 80 00 00 00 00 00 00 03"), sql::Part(sql::Part::Index{sql::Number(std::int64_t{3})}))},
      {"Part name", decodes(std::string("00 00 00 04 6E 61 6D 65 00"), sql::Part(sql::Part::Field{sql::Ident{"name"}}))},
      {"function f(1)", decodes("00 00 00 00 66 00 " + int1 + " 01", sql::Function(sql::Function::Normal{"f", {int_value(1)}}))},
  };
  for (const auto& c : cases) {
    // Does not stop at the first failure, so a change in a shared encoding lists all the cases it
    // touches.
    EXPECT_EQ(c.check(), "") << c.name;
  }
}

// A flag byte other than 00 reads as true.
TEST(StatementKeys, AnyNonZeroFlagIsTrue) {
  // After the idiom "a" and its list end come the four flags; 02 lands in random and 7F in
  // direction.
  const KeyBytes order = hex("00 00 00 04 61 00 01 | 02 | 00 | 00 | 7F");
  Reader in{std::span<const std::uint8_t>(order)};
  auto r = order_ordered_read(in);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_TRUE(r->random);
  EXPECT_TRUE(r->direction);

  // 02 is the only flag, 01 closes an empty list of targets, and the four zero bytes leave the
  // remaining fields absent or false.
  const KeyBytes delete_ = hex("02 01 00 00 00 00");
  Reader d{std::span<const std::uint8_t>(delete_)};
  auto del = delete_statement_ordered_read(d);
  ASSERT_TRUE(del.has_value()) << del.error().to_string();
  EXPECT_TRUE(del->only);
}

TEST(StatementKeys, DamagedKeys) {
  // Expected where a fixed-width item such as a kind or a number is cut short. A text without its
  // NUL gives a different message, as the Level Scope case shows.
  const std::string eof = "failed to fill whole buffer";
  const std::string tag2 = "expected `0` or `1` for option tag - found 2";
  // The count is the number of known kinds, so valid indexes end at count - 1. Adding a kind
  // changes both the message and the first index that is refused.
  const auto index_error = [](unsigned i, unsigned count) {
    return fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}", i, count);
  };
  struct Case {
    std::string name;
    std::function<std::string(Reader&)> read;
    std::string bytes;
    std::string error;
    // Set for cut input, where the reader takes the bytes that are there before it fails. With 00
    // 00 for a four-byte kind, both bytes are gone afterwards.
    bool drained = false;  // the failure consumed the rest of the input
  };
  // Turns a reader of any result type into one that gives "ok" or the error text, so they fit in
  // one table. The name of a reader that can also be called with a field count, such as
  // output_statement_ordered_read, does not convert cleanly, so such cases pass a small lambda.
  const auto reads = [](auto reader) {
    return [reader](Reader& in) -> std::string {
      auto r = reader(in);
      return r ? std::string("ok") : r.error().to_string();
    };
  };
  // For readers told how many fields the caller expects. A count that is too small must fail once
  // those fields are used up, even if the bytes for more are present.
  const auto counted = [](auto reader, std::size_t count) {
    return [reader, count](Reader& in) -> std::string {
      auto r = reader(in, count);
      return r ? std::string("ok") : r.error().to_string();
    };
  };
  // Many cases use the first index past the end: 27 statement kinds end at 26, so 00 00 00 1B
  // fails. Language 256 shows that all four bytes count, since keeping just the last one would
  // give 0, a valid language. In the cut FETCH the bytes are Null, tag 01, and field "a" without
  // the 01 that ends its idiom, so the reader must fail and not return what it has. SearchParams
  // with a count of 0 fails before any byte is needed.
  const std::vector<Case> cases = {
      {"statement kind 27", reads(statement_ordered_read), "00 00 00 1B", index_error(27, 27)},
      {"statement kind in two bytes", reads(statement_ordered_read), "00 00", eof, true},
      {"ANALYZE kind 1", reads(ordered_read<sql::AnalyzeStatement>), "00 00 00 01", index_error(1, 1)},
      {"DELETE without parallel", reads([](Reader& in) { return delete_statement_ordered_read(in); }), "00 01 00 00 00", eof, true},
      {"Level Scope without its scope", reads(level_ordered_read), "00 00 00 04 6E 73 00 64 62 00",
       "Encountered unexpected EOF when deserializing UTF8"},
      {"DEFINE TOKEN algorithm 13", reads([](Reader& in) { return define_token_ordered_read(in); }), "74 00 | 00 00 00 00 | 00 00 00 0D",
       index_error(13, 13)},
      {"CREATE data tag 2", reads([](Reader& in) { return create_statement_ordered_read(in); }), "00 | 01 | 02", tag2},
      {"SELECT WITH kind 2", reads([](Reader& in) { return select_statement_ordered_read(in); }),
       "00 00 00 00 01 00 | 00 | 00 | 01 | 01 00 00 00 02", index_error(2, 2)},
      {"SHOW limit in three bytes", reads([](Reader& in) { return show_statement_ordered_read(in); }),
       "00 | 00 00 00 01 00 00 00 00 00 00 00 05 | 01 00 00 0A", eof, true},
      {"LIVE id of 15 bytes", reads([](Reader& in) { return live_statement_ordered_read(in); }),
       "00 00 00 00 00 00 00 0F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
       "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
      {"Resource kind 15", reads(resource_ordered_read), "72 00 00 00 00 0F", index_error(15, 15)},
      {"Edges direction 3", reads([](Reader& in) { return edges_ordered_read(in); }), "00 00 00 03", index_error(3, 3)},
      {"Edges direction in two bytes", reads([](Reader& in) { return edges_ordered_read(in); }), "00 00", eof, true},
      {"Range bound 3", reads([](Reader& in) { return range_ordered_read(in); }), "74 00 00 00 00 03",
       "invalid value: integer `3`, expected `Unbounded`, `Included` or `Excluded`"},
      {"DEFINE NAMESPACE id tag 2", reads([](Reader& in) { return define_namespace_ordered_read(in); }), "02", tag2},
      {"DEFINE NAMESPACE id in three bytes", reads([](Reader& in) { return define_namespace_ordered_read(in); }), "01 00 00 07", eof, true},
      {"REMOVE TOKEN base 4", reads([](Reader& in) { return remove_token_ordered_read(in); }), "74 00 00 00 00 04", index_error(4, 4)},
      {"vector type 5", reads(mtree_params_ordered_read), "00 03 | 00 00 00 00 | 00 00 00 02 | 00 00 00 05", index_error(5, 5)},
      {"SearchParams cut after seven numbers", reads(search_params_ordered_read),
       "6C 69 6B 65 00 | 00 | 00 00 00 01 | 00000064 00000064 00000064 00000064 00000064 00000064 00000064", eof, true},
      // a key cut inside a list is damaged, never a shorter list
      {"RETURN cut inside FETCH", reads([](Reader& in) { return output_statement_ordered_read(in); }),
       "00 00 00 01 | 01 00 00 00 04 61 00", eof, true},
      {"DEFINE INDEX cut inside its columns", reads(define_index_ordered_read), "69 00 74 00 00 00 00 04 61 00 01", eof, true},
      // languages and function calls
      {"Language 256", reads(language_ordered_read), "00 00 01 00", index_error(256, 17)},
      {"Language in three bytes", reads(language_ordered_read), "00 00 00", eof, true},
      {"Function kind 3", reads(function_ordered_read), "00 00 00 03", index_error(3, 3)},
      {"DEFINE kind 13", reads(define_statement_ordered_read), "00 00 00 0D", index_error(13, 13)},
      {"DEFINE kind in three bytes", reads(define_statement_ordered_read), "00 00 00", eof, true},
      {"INFO kind 6", reads(ordered_read<sql::InfoStatement>), "00 00 00 06", index_error(6, 6)},
      {"Data kind 10", reads(data_ordered_read), "00 00 00 0A", index_error(10, 10)},
      {"Data kind in two bytes", reads(data_ordered_read), "00 00", eof, true},
      {"Part kind 11", reads(part_deserialize_key), "00 00 00 0B", index_error(11, 11)},
      {"Part kind in three bytes", reads(part_deserialize_key), "00 00 00", eof, true},
      // a caller that expects fewer fields than the record has
      {"RETURN read as one field", counted([](Reader& in, std::size_t n) { return output_statement_ordered_read(in, n); }, 1),
       "00 00 00 01 00", "invalid length 1, expected struct OutputStatement with 2 elements"},
      {"DEFINE EVENT read as two fields", counted(ordered_read_fields<sql::DefineEventStatement>, 2), "65 00 74 00 00 00 00 01",
       "invalid length 2, expected struct DefineEventStatement with 5 elements"},
      {"Cast read as one field", counted([](Reader& in, std::size_t n) { return cast_ordered_read(in, n); }, 1), "00 00 00 08",
       "invalid length 1, expected tuple struct Cast with 2 elements"},
      {"SearchParams read as no fields", counted(ordered_read_fields<sql::SearchParams>, 0), "",
       "invalid length 0, expected struct SearchParams with 11 elements"},
      {"MTreeParams read as seven fields", counted(ordered_read_fields<sql::MTreeParams>, 7),
       "00 03 | 00 00 00 00 | 00 00 00 02 | 00 00 00 00 | 00 28 | 00 00 00 64 | 00 00 00 64",
       "invalid length 7, expected struct MTreeParams with 8 elements"},
  };
  for (const auto& c : cases) {
    const KeyBytes bytes = hex(c.bytes);
    Reader in{std::span<const std::uint8_t>(bytes)};
    // Success gives "ok", which matches no expected text, so damaged bytes that are accepted fail
    // here too.
    EXPECT_EQ(c.read(in), c.error) << c.name;
    // Cases without the mark say nothing about the position after the error; it is simply not
    // checked.
    if (c.drained) {
      EXPECT_TRUE(in.empty()) << c.name;
    }
  }
}

// Bytes after the record belong to whoever reads next.
TEST(StatementKeys, ReadersLeaveWhatFollows) {
  // The record is the two texts "e" and "t". The 01 after them would close a list, but this record
  // ends with a text, so it must stay unread.
  const KeyBytes bytes = hex("65 00 74 00 | 01 02");
  Reader in{std::span<const std::uint8_t>(bytes)};
  auto r = remove_event_ordered_read(in);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(in.remaining(), 2u);
}

// Key bytes order as the records do: bounds Unbounded, Included, Excluded whatever the ids; model
// calls by version text, then by arguments; a function whose arguments are a prefix of another's
// after it.
TEST(StatementKeys, ByteOrderFollowsRecordOrder) {
  // Uses EXPECT because the fatal ASSERT macros can be used only in functions that return void,
  // and this lambda returns the key.
  const auto key_of = [](const sql::Value& v) {
    KeyBytes out;
    EXPECT_TRUE(value_ordered_write(v, out).has_value());
    return out;
  };
  // Keeps the table and the end bound fixed, so the start bound alone decides the order.
  const auto range = [](sql::Bound beg) {
    return sql::Value(sql::Range{"t", std::move(beg), sql::Bound(sql::Bound::Unbounded{})});
  };
  // The bound's kind is written before its id, as 0, 1 or 2, so the ids matter only between bounds
  // of the same kind. That is why Included 99 sorts before Excluded 1 on the next line.
  EXPECT_LT(key_of(range(sql::Bound(sql::Bound::Unbounded{}))), key_of(range(sql::Bound(sql::Bound::Included{int_id(99)}))));
  EXPECT_LT(key_of(range(sql::Bound(sql::Bound::Included{int_id(99)}))), key_of(range(sql::Bound(sql::Bound::Excluded{int_id(1)}))));

  const auto model = [](std::string version, std::vector<sql::Value> args) {
    return sql::Value(sql::Model{"m", std::move(version), std::move(args)});
  };
  // The version is compared as text, byte by byte: "1" is 0x31 and "9" is 0x39, so 10.0.0 comes
  // before 9.0.0.
  EXPECT_LT(key_of(model("10.0.0", {})), key_of(model("9.0.0", {})));
  // As values, a call orders before the same call with more arguments; as keys, after it.
  EXPECT_EQ(sql::value_partial_cmp(model("1.0.0", {int_value(1)}), model("1.0.0", {int_value(1), int_value(2)})),
            std::partial_ordering::less);
  // On version text the value comparison and the key order agree; they part only where one
  // argument list is a prefix of the other.
  EXPECT_EQ(sql::value_partial_cmp(model("10.0.0", {}), model("9.0.0", {})), std::partial_ordering::less);
  // Both keys are equal up to the end of the first argument. The shorter call then has the list
  // end 01, the longer one the first byte of another value, 00, so the shorter key is the greater.
  // A range scan over keys has to allow for this.
  EXPECT_GT(key_of(model("1.0.0", {int_value(1)})), key_of(model("1.0.0", {int_value(1), int_value(2)})));

  const auto call = [](std::vector<sql::Value> args) {
    return sql::Value(sql::Function(sql::Function::Normal{"f", std::move(args)}));
  };
  // The same effect in a function call: f(1, 2) has 00 where f(1) already has its closing 01.
  EXPECT_LT(key_of(call({int_value(1), int_value(2)})), key_of(call({int_value(1)})));
  // Value index 0x14 is a range, the single 00 is an empty table name, and the two zero groups are
  // the unbounded ends. An empty text still takes its NUL, or the fields after it would shift.
  EXPECT_EQ(to_hex(key_of(sql::Value(sql::Range{"", sql::Bound(sql::Bound::Unbounded{}), sql::Bound(sql::Bound::Unbounded{})}))),
            to_hex(hex("00 00 00 14 | 00 | 00 00 00 00 | 00 00 00 00")));
}

// Key forms sort analyzer languages by their index, not their name.
TEST(StatementKeys, LanguagesSortByIndex) {
  // Separate buffers are needed because a writer appends to the key it is given.
  KeyBytes turkish, arabic, english;
  ASSERT_TRUE(language_ordered_write(sql::Language::Turkish, turkish).has_value());
  ASSERT_TRUE(language_ordered_write(sql::Language::Arabic, arabic).has_value());
  ASSERT_TRUE(language_ordered_write(sql::Language::English, english).has_value());
  // Arabic is 00 00 00 00 and Turkish 00 00 00 10, as WorkedBytes pins them, so English has to
  // fall strictly between. Renumbering the languages would change the order of keys.
  EXPECT_LT(arabic, english);
  EXPECT_LT(english, turkish);
}

}  // namespace engine_key_ordered_statement_records_test
}  // namespace tolvane::key::ordered
