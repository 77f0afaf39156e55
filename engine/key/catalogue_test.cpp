// Every key kind's byte layout, one row each: namespace "app", database "main" unless a row says
// otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/key/change.h"
#include "engine/key/database.h"
#include "engine/key/graph.h"
#include "engine/key/index.h"
#include "engine/key/namespace.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/key/thing.h"
#include "engine/key/ts.h"

namespace tolvane::key {
namespace engine_key_catalogue_test {

using ordered::testing::hex;
using ordered::testing::to_hex;

const std::string D = "2F2A617070002A6D61696E00";         // "/*app\0*main\0"
const std::string T = D + "2A706572736F6E00";             // D "*person\0"
const std::string I = T + "2B69647800";                   // T "+idx\0"
// Two runs of sixteen different bytes that share no value, so a swapped or shifted id shows up in
// the compared hex.
const std::string kNd = "000102030405060708090A0B0C0D0E0F";
const std::string kLq = "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

sql::Uuid uuid(const std::string& h) {
  sql::Uuid u;
  const auto bytes = hex(h);
  // The copy is bounded by both lengths, so a hex string of the wrong size neither reads nor
  // writes out of range.
  std::copy_n(bytes.begin(), std::min(bytes.size(), u.bytes.size()), u.bytes.begin());
  return u;
}

// The key is kept as a Result, so a failed encode does not stop the table from being built; the
// loop reports it later under the row's kind.
struct Row {
  std::string kind;
  Result<Key> key;
  std::string expected;
  KeyCategory category;
};

template <class K>
Row row(std::string kind, const K& k, std::string expected) {
  // The category comes from the key type, while the kind is typed by hand in the row. Comparing
  // the two later catches a key type that carries the wrong category.
  return Row{std::move(kind), k.encode(), std::move(expected), K::kCategory};
}

// Integer ids and values appear in the rows as eight big-endian bytes offset by 2^63, so 1 is
// 8000000000000001 and 7 is 8000000000000007. Plain counters such as the 5 in Ts have no offset:
// 0000000000000005. kSeven is passed by address and has to outlive the encode call.
const sql::Id kOne{std::int64_t{1}};
const sql::Id kSeven{std::int64_t{7}};
const std::vector<sql::Value> kFive = {sql::Value(sql::Number{std::int64_t{5}})};

TEST(KeyCatalogue, WorkedLayoutsOfEveryKind) {
  const sql::Uuid nd = uuid(kNd);
  const sql::Uuid lq = uuid(kLq);
  // Spaces in the expected text part the fields for the reader. DatabaseIdentifier{1} is "/", "+",
  // the four-byte 00000001 and "!di". Record ids start with a four-byte tag, 00000000 for an
  // integer and 00000001 for a text, so "abc" becomes 00000001 61626300. In the Graph row the
  // 00000001 between the first id and "likes" is the direction. Index entries end in 00 without a
  // record id, or in 01 and the id. Tree nodes do likewise: 00 for the state, 01 and eight bytes
  // for a numbered node.
  const std::vector<Row> rows = {
      // Root and node level.
      row("Node", Node{nd}, "2F216E64" + kNd),
      row("Heartbeat", Hb{5, nd}, "2F216862 0000000000000005 2F" + kNd),
      row("NamespaceIdentifier", NamespaceIdentifier{}, "2F216E69"),
      row("Namespace", Namespace{"app"}, "2F216E73 61707000"),
      row("User", User{"root"}, "2F217573 726F6F7400"),
      row("NodeRoot", NodeRoot{nd}, "2F24" + kNd),
      row("NodeLiveQuery", Lq{nd, lq, "app", "main"}, "2F24" + kNd + "216C71" + kLq + "2A61707000 2A6D61696E00"),
      // Namespace level.
      row("NamespaceRoot", NamespaceRoot{"app"}, "2F2A61707000"),
      row("DatabaseIdentifier", DatabaseIdentifier{1}, "2F2B00000001216469"),
      row("DatabaseAlias", DatabaseAlias{"app", "main"}, "2F2A61707000 216462 6D61696E00"),
      row("NamespaceToken", NamespaceToken{"app", "tk"}, "2F2A61707000 21746B 746B00"),
      row("NamespaceUser", NamespaceUser{"app", "root"}, "2F2A61707000 217573 726F6F7400"),
      // Database level.
      row("DatabaseRoot", DatabaseRoot{"app", "main"}, D),
      row("DatabaseAnalyzer", DatabaseAnalyzer{"app", "main", "x"}, D + "21617A 7800"),
      row("DatabaseFunction", DatabaseFunction{"app", "main", "x"}, D + "21666E 7800"),
      row("DatabaseModel", DatabaseModel{"app", "main", "m", "1"}, D + "216D6C 6D00 3100"),
      row("DatabaseParameter", DatabaseParameter{"app", "main", "x"}, D + "217061 7800"),
      row("DatabaseScope", DatabaseScope{"app", "main", "x"}, D + "217363 7800"),
      row("DatabaseTable", DatabaseTable{"app", "main", "x"}, D + "217462 7800"),
      row("DatabaseToken", DatabaseToken{"app", "main", "x"}, D + "21746B 7800"),
      row("DatabaseTimestamp", Ts{"app", "main", 5}, D + "217473 0000000000000005"),
      row("DatabaseUser", DatabaseUser{"app", "main", "root"}, D + "217573 726F6F7400"),
      row("DatabaseVersionstamp", DatabaseVersionstamp{"app", "main"}, D + "217673"),
      row("ScopeRoot", ScopeRoot{"app", "main", "acc"}, D + "B1 61636300"),
      row("ScopeToken", ScopeToken{"app", "main", "acc", "token"}, D + "B1 61636300 21746B 746F6B656E00"),
      row("ChangeFeed", Cf{"a", "b", {0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, "c"},
          "2F2A6100 2A6200 23 00000000000000050000 2A6300"),
      row("DatabaseTableIdentifier", DatabaseTableIdentifier{1, 2}, "2F2B00000001 2A00000002 217469"),
      // Table level.
      row("TableRoot", TableRoot{"app", "main", "person"}, T),
      row("TableEvent", TableEvent{"app", "main", "person", "x"}, T + "216576 7800"),
      row("TableField", TableField{"app", "main", "person", "x"}, T + "216664 7800"),
      row("TableView", TableView{"app", "main", "person", "x"}, T + "216674 7800"),
      row("IndexDefinition", IndexDefinition{"app", "main", "person", "x"}, T + "216978 7800"),
      row("TableLiveQuery", TableLq{"a", "b", "c", nd}, "2F2A6100 2A6200 2A6300 216C71" + kNd),
      row("IndexFullTextState", IndexFullTextState{"app", "main", "person", "idx"}, T + "216273 69647800"),
      row("Thing", KeyThing{"n", "d", "room", sql::Id{std::string("abc")}},
          "2F2A6E00 2A6400 2A726F6F6D00 2A 00000001 61626300"),
      row("Graph", KeyGraph{"n", "d", "person", kOne, sql::Dir::Out, "likes", sql::Id{std::string("x")}},
          "2F2A6E00 2A6400 2A706572736F6E00 7E 00000000 8000000000000001 00000001 6C696B657300 00000001 7800"),
      // Index level.
      row("IndexRoot", IndexRoot{"app", "main", "person", "idx"}, I),
      row("Index unique", IndexEntryKey{"app", "main", "person", "idx", kFive, nullptr},
          I + "2A 00000003 00000000 8000000000000005 01 00"),
      row("Index with id", IndexEntryKey{"app", "main", "person", "idx", kFive, &kSeven},
          I + "2A 00000003 00000000 8000000000000005 01 01 00000000 8000000000000007"),
      row("IndexTermDocList", IndexTermDocList{"app", "main", "person", "idx", 3}, I + "216263 0000000000000003"),
      row("IndexBTreeNode state", IndexBTreeNode{"app", "main", "person", "idx", std::nullopt}, I + "216264 00"),
      row("IndexBTreeNode 7", IndexBTreeNode{"app", "main", "person", "idx", 7}, I + "216264 01 0000000000000007"),
      row("IndexTermDocFrequency", IndexTermDocFrequency{"app", "main", "person", "idx", 3, 4},
          I + "216266 0000000000000003 0000000000000004"),
      row("IndexDocKeys", IndexDocKeys{"app", "main", "person", "idx", 4}, I + "216269 0000000000000004"),
      row("IndexTermList", IndexTermList{"app", "main", "person", "idx", 4}, I + "21626B 0000000000000004"),
      row("IndexBTreeNodeDocLengths", IndexBTreeNodeDocLengths{"app", "main", "person", "idx", std::nullopt},
          I + "21626C 00"),
      row("IndexOffset", IndexOffset{"app", "main", "person", "idx", 4, 3},
          I + "21626F 0000000000000004 0000000000000003"),
      row("IndexBTreeNodePostings", IndexBTreeNodePostings{"app", "main", "person", "idx", 2},
          I + "216270 01 0000000000000002"),
      row("IndexBTreeNodeTerms", IndexBTreeNodeTerms{"app", "main", "person", "idx", std::nullopt}, I + "216274 00"),
      row("IndexTerms", IndexTerms{"app", "main", "person", "idx", 3}, I + "216275 0000000000000003"),
      row("vector node", IndexVectorNode{"app", "main", "person", "idx", 2}, I + "21766D 01 0000000000000002"),
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // A row without a key ends the test here, because the lines below read the key.
    ASSERT_TRUE(r.key.has_value()) << r.key.error().to_string();
    // The expected text goes through hex and back, which evens out its spacing, and a mismatch
    // prints as readable hex instead of raw bytes.
    EXPECT_EQ(to_hex(*r.key), to_hex(hex(r.expected)));
    EXPECT_EQ(r.key->front(), '/');
    // The row's name begins with the category name, except the one kind without a category.
    if (r.category != KeyCategory::Unknown) {
      // Only as many characters as the category name has are compared, so a label may add words:
      // "Index unique" and "Index with id" both match Index, and "IndexBTreeNode 7" matches
      // IndexBTreeNode.
      EXPECT_EQ(r.kind.substr(0, name(r.category).size()), name(r.category));
    }
  }
  EXPECT_EQ(kRootKey, "/");
}

TEST(KeyCatalogue, NamespaceIdentifierKeyIsFourFixedBytes) {
  const Key first = namespace_id_key_encode(NamespaceIdentifier{}).value();
  // The bytes spell "/!ni". The key type has no fields to vary, so a second encoding must give the
  // same key.
  EXPECT_EQ(first, hex("2F216E69"));
  EXPECT_EQ(namespace_id_key_encode(NamespaceIdentifier{}).value(), first);
}

TEST(KeyCatalogue, TreeStateSortsBeforeItsNodesAndNodesNumerically) {
  const Key state = IndexBTreeNode{"app", "main", "person", "idx", std::nullopt}.encode().value();
  const Key n1 = IndexBTreeNode{"app", "main", "person", "idx", 1}.encode().value();
  const Key n256 = IndexBTreeNode{"app", "main", "person", "idx", 256}.encode().value();
  // The state's last byte is 00 and a node's number follows a 01, so the state comes first
  // whatever the node number.
  EXPECT_LT(state, n1);
  // Numeric order needs big-endian numbers: 1 ends in 0001 and 256 in 0100. With the low byte
  // first, 256 would begin 00 01 and sort before 1, which begins 01 00.
  EXPECT_LT(n1, n256);
  const Key t5 = Ts{"app", "main", 5}.encode().value();
  const Key t6 = Ts{"app", "main", 6}.encode().value();
  EXPECT_LT(t5, t6);
}

TEST(KeyCatalogue, UniqueEntriesMeetOnOneKeyPlainEntriesDoNot) {
  const sql::Id a{std::int64_t{1}}, b{std::int64_t{2}};
  // Without a record id the key depends on the indexed values alone, so two records with the same
  // value arrive at the same key, and the second can find it taken.
  const IndexEntryKey u1{"app", "main", "person", "idx", kFive, nullptr};
  const IndexEntryKey u2{"app", "main", "person", "idx", kFive, nullptr};
  EXPECT_EQ(u1.encode().value(), u2.encode().value());
  // With the id in the key, records sharing the value 5 each get an entry of their own.
  EXPECT_NE((IndexEntryKey{"app", "main", "person", "idx", kFive, &a}.encode().value()),
            (IndexEntryKey{"app", "main", "person", "idx", kFive, &b}.encode().value()));
}

// An empty name is written as its terminator alone, at every level.
TEST(KeyCatalogue, EmptyNamesAreTheirTerminatorAlone) {
  // The terminator stays even when the name is empty, so the fields after it keep their place: an
  // empty database name gives 2A00 before "!tb", and a model with an empty version ends in 6D00
  // 00.
  const std::vector<std::pair<Result<Key>, std::string>> rows = {
      {Namespace{""}.encode(), "2F216E73 00"},
      {DatabaseTable{"app", "", "t"}.encode(), "2F2A61707000 2A00 217462 7400"},
      {DatabaseTable{"app", "main", ""}.encode(), D + "217462 00"},
      {DatabaseModel{"app", "main", "m", ""}.encode(), D + "216D6C 6D00 00"},
      {TableField{"app", "main", "t", ""}.encode(), D + "2A7400 216664 00"},
      {Ts{"", "", 1}.encode(), "2F2A00 2A00 217473 0000000000000001"},
      {KeyThing{"a", "b", "", kOne}.encode(), "2F2A6100 2A6200 2A00 2A 00000000 8000000000000001"},
  };
  for (const auto& [key, expected] : rows) {
    ASSERT_TRUE(key.has_value()) << expected;
    EXPECT_EQ(to_hex(*key), to_hex(hex(expected)));
  }
}

TEST(KeyCatalogue, RefusedNamesAndUnwritableValuesAreEncodeErrorsNeverEmptyKeys) {
  // The explicit length 3 keeps the NUL and the "b"; built from the literal alone, the view would
  // stop after "a". The length 2 of bad_id serves the same end. A NUL inside a name would read as
  // its terminator, so such a key could not be told from one with a shorter name.
  const std::string_view nul("a\0b", 3);
  const std::vector<sql::Value> bad_value = {sql::Value(sql::Strand{std::string("a\0b", 3)})};
  const sql::Id bad_id{std::string("x\0", 2)};
  struct Case {
    std::string what;
    Result<Key> key;
    std::string text;
  };
  const std::string nul_text = "Key encoding error: a name in a key contains a NUL byte";
  // An empty text means that the exact message is not fixed for the case; its kind and its "Key
  // encoding error: " prefix are still checked.
  const std::vector<Case> cases = {
      {"NUL in namespace", Namespace{nul}.encode(), nul_text},
      {"NUL in index", IndexRoot{"a", "b", "c", nul}.encode(), nul_text},
      {"NUL in a record id", KeyThing{"a", "b", "t", bad_id}.encode(), ""},
      {"NUL in an indexed value", IndexEntryKey{"a", "b", "c", "d", bad_value, nullptr}.encode(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stops here if a key was produced after all, since error() is read next.
    ASSERT_FALSE(c.key.has_value());
    EXPECT_EQ(c.key.error().kind(), EngineErrorKind::Encode);
    if (!c.text.empty()) {
      EXPECT_EQ(c.key.error().to_string(), c.text);
    }
    EXPECT_TRUE(c.key.error().to_string().starts_with("Key encoding error: "));
  }
}

}  // namespace engine_key_catalogue_test
}  // namespace tolvane::key
