// What the field tables give beyond the byte layouts (catalogue_test.cpp): every kind reads back
// what it wrote, listing ranges hold their kind's keys and no other owner's, and owner records
// built from names.
#include "engine/key/field_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/key/database.h"
#include "engine/key/decode.h"
#include "engine/key/index.h"
#include "engine/key/namespace.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/root.h"
#include "engine/key/table.h"

namespace tolvane::key {
namespace engine_key_field_table_test {

using ordered::testing::hex;
using ordered::testing::to_hex;

// Fills the uuid with sixteen consecutive values from `first` on, so one read from a wrong offset
// differs from the one written. The cast would wrap modulo 256, but the callers stay below that:
// 0x10 gives 10 to 1F and 0xF0 gives F0 to FF.
sql::Uuid uuid_of(std::uint8_t first) {
  sql::Uuid u;
  for (std::size_t i = 0; i < u.bytes.size(); ++i) u.bytes[i] = static_cast<std::uint8_t>(first + i);
  return u;
}

// Encodes k, reads it back and encodes the record read: the hex of both.
template <class K>
std::function<std::pair<std::string, std::string>()> round_trip(K k) {
  // Nothing is encoded until the table's loop calls this, and std::function hides K, so records of
  // different kinds fit in one array. The copied `k` still borrows its names, which the string
  // literals in the rows keep alive.
  return [k] {
    const Key bytes = k.encode().value();
    // `bytes` has to outlive `back`, whose names are views and own no text.
    Result<K> back = decode<K>(bytes);
    // The error text takes the place of the second hex, so a failed read shows up as a mismatch
    // that prints its reason.
    if (!back) return std::pair{to_hex(bytes), back.error().to_string()};
    return std::pair{to_hex(bytes), to_hex(back->encode().value())};
  };
}

// Keys are compared instead of records, which needs no operator== on the kinds: a field misread by
// decoding changes the second hex. Fields listed in a wrong order still pass, since writing and
// reading walk the same list. IndexBTreeNode has two rows, one for each option tag.
TEST(KeyFieldTable, EveryReadableKindReadsBackWhatItWrote) {
  const sql::Uuid nd = uuid_of(0x10);
  const sql::Uuid lq = uuid_of(0xF0);
  const struct {
    std::string kind;
    std::function<std::pair<std::string, std::string>()> run;
  } rows[] = {
      {"Node", round_trip(Node{nd})},
      {"Hb", round_trip(Hb{9, nd})},
      {"NamespaceIdentifier", round_trip(NamespaceIdentifier{})},
      {"Namespace", round_trip(Namespace{"app"})},
      {"User", round_trip(User{"root"})},
      {"NodeRoot", round_trip(NodeRoot{nd})},
      {"Lq", round_trip(Lq{nd, lq, "app", "main"})},
      {"NamespaceRoot", round_trip(NamespaceRoot{"app"})},
      {"DatabaseIdentifier", round_trip(DatabaseIdentifier{0x01020304})},
      {"DatabaseAlias", round_trip(DatabaseAlias{"app", "main"})},
      {"NamespaceToken", round_trip(NamespaceToken{"app", "tk"})},
      {"NamespaceUser", round_trip(NamespaceUser{"app", "root"})},
      {"DatabaseRoot", round_trip(DatabaseRoot{"app", "main"})},
      {"DatabaseModel", round_trip(DatabaseModel{"app", "main", "m", "1.0"})},
      {"DatabaseTable", round_trip(DatabaseTable{"app", "main", "person"})},
      {"DatabaseVersionstamp", round_trip(DatabaseVersionstamp{"app", "main"})},
      {"ScopeRoot", round_trip(ScopeRoot{"app", "main", "acc"})},
      {"ScopeToken", round_trip(ScopeToken{"app", "main", "acc", "tk"})},
      {"DatabaseTableIdentifier", round_trip(DatabaseTableIdentifier{7, 8})},
      {"Ts", round_trip(Ts{"app", "main", 1700000000})},
      {"Cf", round_trip(Cf{"app", "main", {0, 0, 0, 0, 0, 0, 0, 3, 0, 0}, "person"})},
      {"TableLq", round_trip(TableLq{"app", "main", "person", lq})},
      {"IndexFullTextState", round_trip(IndexFullTextState{"app", "main", "person", "idx"})},
      {"KeyThing", round_trip(KeyThing{"app", "main", "person", sql::Id{std::string("one")}})},
      {"KeyGraph", round_trip(KeyGraph{"app", "main", "person", sql::Id{std::int64_t{1}}, sql::Dir::Both, "likes",
                                       sql::Id{std::string("x")}})},
      {"IndexRoot", round_trip(IndexRoot{"app", "main", "person", "idx"})},
      {"IndexBTreeNode state", round_trip(IndexBTreeNode{"app", "main", "person", "idx", std::nullopt})},
      {"IndexBTreeNode node", round_trip(IndexBTreeNode{"app", "main", "person", "idx", 300})},
      {"IndexOffset", round_trip(IndexOffset{"app", "main", "person", "idx", 4, 5})},
      {"IndexVectorNode", round_trip(IndexVectorNode{"app", "main", "person", "idx", 2})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    const auto [written, reread] = r.run();
    EXPECT_EQ(reread, written);
  }
}

// Looks at the members themselves: two fields swapped alike by writing and reading would still
// give equal hex in the round trip.
TEST(KeyFieldTable, ReadFieldsHoldTheWrittenValues) {
  const Key model = DatabaseModel{"app", "main", "m", "1.0"}.encode().value();
  const DatabaseModel m = decode<DatabaseModel>(model).value();
  EXPECT_EQ(m.ns, "app");
  EXPECT_EQ(m.db, "main");
  EXPECT_EQ(m.ml, "m");
  EXPECT_EQ(m.vn, "1.0");
  const Key ids = DatabaseTableIdentifier{7, 8}.encode().value();
  const DatabaseTableIdentifier t = decode<DatabaseTableIdentifier>(ids).value();
  EXPECT_EQ(t.ns, 7u);
  EXPECT_EQ(t.db, 8u);
  // An absent node id is the tag 0x00 alone. It must come back as nullopt and not as node 0, whose
  // key carries 0x01 and eight zero bytes.
  const Key state = IndexBTreeNode{"app", "main", "person", "idx", std::nullopt}.encode().value();
  EXPECT_EQ(decode<IndexBTreeNode>(state).value().node_id, std::nullopt);
  // 300 is 0x012C, so after the tag 0x01 the key ends in 00 00 00 00 00 00 01 2C, and reading
  // those bytes in the wrong order cannot give 300 back.
  const Key node = IndexBTreeNode{"app", "main", "person", "idx", 300}.encode().value();
  EXPECT_EQ(decode<IndexBTreeNode>(node).value().node_id, 300u);
}

// The failure of decode<K> on `bytes`, as text ("" when it read).
template <class K>
std::string failure(const Key& bytes) {
  Result<K> read = decode<K>(bytes);
  // No case expects an empty text, so a damaged key that reads anyway fails the comparison.
  if (read) return "";
  // Non-fatal, so the text is returned whatever the kind. The calls run while `cases` is being
  // built, before the loop sets its trace, so a wrong kind is reported without the name of its
  // case.
  EXPECT_EQ(read.error().kind(), EngineErrorKind::Decode);
  return read.error().to_string();
}

TEST(KeyFieldTable, DamagedKeysOfEveryKindAreDecodeErrors) {
  const std::string fill = "Key decoding error: failed to fill whole buffer";
  const std::string eof = "Key decoding error: Encountered unexpected EOF when deserializing UTF8";
  // Even a constant byte must be present to be skipped, so this key already runs out at the
  // leading "/".
  const Key empty;
  // The last name is 31 ("1") and the key stops there with no 0x00 after it; the names before it
  // are complete.
  const Key open_name = hex("2F2A61707000 2A6D61696E00 216D6C 6D00 31");
  // Three bytes follow 2F 2B, too few for even a u32.
  const Key short_number = hex("2F2B000000");
  // A whole index head and the marker "!bd", then 07 where the option tag of the node id belongs.
  const Key bad_tag = hex("2F2A6100 2A6200 2A6300 2B6900 216264 07");
  const struct {
    std::string what, got, text;
  } cases[] = {
      {"empty key", failure<DatabaseTable>(empty), fill},
      {"name without its terminator", failure<DatabaseModel>(open_name), eof},
      {"short number", failure<DatabaseTableIdentifier>(short_number), fill},
      {"option tag out of range", failure<IndexBTreeNode>(bad_tag),
       "Key decoding error: expected `0` or `1` for option tag - found 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.text);
  }
}

// The key holds "!xx" (21 78 78) where a table key has "!tb". Skipping goes by length, so three
// other bytes still leave the reader at the start of `tb`; a marker of another length would shift
// every field after it.
TEST(KeyFieldTable, ConstantMarkersAreSkippedNotCompared) {
  // Callers' ranges bring only keys of the kind; the names are what is read.
  const Key other_marker = hex("2F2A61707000 2A6D61696E00 217878 706572736F6E00");
  const DatabaseTable t = decode<DatabaseTable>(other_marker).value();
  EXPECT_EQ(t.ns, "app");
  EXPECT_EQ(t.tb, "person");
}

// In key bytes "a" is 61 00 and "ab" is 61 62 00, so the keys of "ab" lie above the end bound,
// which continues 61 00. Namespace has no owner name before its cut, so its sibling is a key of
// another kind with the same name.
TEST(KeyFieldTable, ListingRangesHoldTheirKindsKeysAndNoOtherOwners) {
  // The owner "ab" sorts between the keys of owner "a" and would be caught by a range that did
  // not end each name with its 0x00.
  const struct {
    std::string kind;
    Key key, sibling;
    Result<Key> begin, end;
  } rows[] = {
      {"Namespace", Namespace{"a"}.encode().value(), User{"a"}.encode().value(), range_begin(Namespace{}),
       range_end(Namespace{})},
      {"DatabaseAlias", DatabaseAlias{"a", "d"}.encode().value(), DatabaseAlias{"ab", "d"}.encode().value(),
       range_begin(with_names<DatabaseAlias>("a")), range_end(with_names<DatabaseAlias>("a"))},
      {"DatabaseModel", DatabaseModel{"n", "a", "m", "1"}.encode().value(),
       DatabaseModel{"n", "ab", "m", "1"}.encode().value(), range_begin(with_names<DatabaseModel>("n", "a")),
       range_end(with_names<DatabaseModel>("n", "a"))},
      {"ScopeToken", ScopeToken{"n", "d", "a", "t"}.encode().value(), ScopeToken{"n", "d", "ab", "t"}.encode().value(),
       range_begin(with_names<ScopeToken>("n", "d", "a")), range_end(with_names<ScopeToken>("n", "d", "a"))},
      {"TableField", TableField{"n", "d", "a", "f"}.encode().value(), TableField{"n", "d", "ab", "f"}.encode().value(),
       range_begin(with_names<TableField>("n", "d", "a")), range_end(with_names<TableField>("n", "d", "a"))},
      {"KeyThing", KeyThing{"n", "d", "a", sql::Id{std::int64_t{1}}}.encode().value(),
       KeyThing{"n", "d", "ab", sql::Id{std::int64_t{1}}}.encode().value(),
       range_begin(with_names<KeyThing>("n", "d", "a")), range_end(with_names<KeyThing>("n", "d", "a"))},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    // Both bounds are dereferenced below, so a failed one has to end the test here, which also
    // skips the rows after it.
    ASSERT_TRUE(r.begin.has_value() && r.end.has_value());
    // The lower bound is inclusive because an empty last name is written as its 0x00 alone: the
    // key of DatabaseTable{"n", "d", ""} equals the begin of its own range.
    EXPECT_LE(*r.begin, r.key);
    EXPECT_LT(r.key, *r.end);
    // A sibling may sort on either side of the range, so the check denies membership and not one
    // particular order.
    EXPECT_FALSE(*r.begin <= r.sibling && r.sibling < *r.end);
  }
}

TEST(KeyFieldTable, OwnerRecordsTakeTheirNamesInTableOrder) {
  // Two names are given for a record with four, so `ns` and `db` are filled and the rest keep
  // their defaults. Giving more names than the table has would not compile.
  const DatabaseModel m = with_names<DatabaseModel>("n", "d");
  EXPECT_EQ(m.ns, "n");
  EXPECT_EQ(m.db, "d");
  EXPECT_TRUE(m.ml.empty() && m.vn.empty());
  // The live query's names follow its two ids; the ids keep their defaults.
  const Lq lq = with_names<Lq>("n", "d");
  EXPECT_EQ(lq.ns, "n");
  EXPECT_EQ(lq.db, "d");
  EXPECT_EQ(lq.nd, sql::Uuid{});
  // with_names views a std::string without copying it, so `owned` must outlive the record that
  // holds its text.
  const std::string owned = "room";
  EXPECT_EQ(with_names<DatabaseTable>("n", "d", owned).tb, "room");
  // A range needs only the owner: an empty name after the cut is never written.
  EXPECT_EQ(range_begin(with_names<DatabaseTable>("n", "d")).value(), hex("2F2A6E00 2A6400 217462 00"));
  // An empty owner name is its terminator alone, as in every key.
  EXPECT_EQ(range_begin(with_names<DatabaseTable>("n", "")).value(), hex("2F2A6E00 2A00 217462 00"));
}

}  // namespace engine_key_field_table_test
}  // namespace tolvane::key
