/*
 * Pins the exact bytes of the index structure keys and tree node keys, since a changed byte would
 * make entries already stored under the old key unreachable. The first two tests go from a define
 * statement through index_key_names_new to the builders, for plain and for quoted names. The last
 * one drives tree_node_key with hand-made names and covers the bare id and the refusal of missing
 * names.
 */
#include "engine/key/index_key_names.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/key/ordered/test_support.h"
#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::key {
namespace engine_key_index_key_names_test {

using ordered::testing::hex;
using ordered::testing::text_bytes;
using ordered::testing::to_hex;

// Takes the table first and the index second, the order in which they appear in a key.
sql::DefineIndexStatement index_on(std::string tb, std::string ix) {
  sql::DefineIndexStatement d;
  d.name = sql::Ident{std::move(ix)};
  d.what = sql::Ident{std::move(tb)};
  return d;
}

// The view must carry its length, as the sv literals do; a plain C string would end at the first
// \0.
Key text_key(std::string_view s) { return text_bytes(s); }

TEST(IndexKeyNames, StructureKeysOfAPlainIndex) {
  const auto names = index_key_names_new("test", "test", index_on("person", "idx"));
  using namespace std::string_view_literals;
  // A \0 escape also swallows octal digits that follow it, so a name starting with 0 to 7 could
  // not stand directly after one in these literals.
  const Key head = text_key("/*test\0*test\0*person\0+idx\0"sv);
  // The marker stands before the index name here, so this key does not begin with head and a scan
  // over head would miss it.
  EXPECT_EQ(index_full_text_state_key(*names).value(), text_key("/*test\0*test\0*person\0!bsidx\0"sv));
  EXPECT_EQ(to_hex(index_btree_node_key(*names, 7).value()), to_hex(head) + "216264010000000000000007");
  // Without a node id the marker is followed by a single 00, which sorts before the 01 that opens
  // every present id.
  EXPECT_EQ(to_hex(index_btree_node_key(*names, std::nullopt).value()), to_hex(head) + "21626400");
  struct Row {
    const char* what;
    Result<Key> key;
    std::string tail;
  };
  const Row rows[] = {
      {"term docs", index_term_doc_list_key(*names, 1), "216263 0000000000000001"},
      {"term list", index_term_list_key(*names, 2), "21626B 0000000000000002"},
      {"doc lengths", index_btree_node_doc_lengths_key(*names, 3), "21626C 01 0000000000000003"},
      {"postings", index_btree_node_postings_key(*names, std::nullopt), "216270 00"},
      {"frequency", index_term_doc_frequency_key(*names, 4, 5), "216266 0000000000000004 0000000000000005"},
      {"terms", index_btree_node_terms_key(*names, 6), "216274 01 0000000000000006"},
      {"mtree", index_mtree_node_key(*names, 8), "21766D 01 0000000000000008"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Passing the tail through hex and to_hex evens out its spaces and letter case before the
    // comparison.
    EXPECT_EQ(to_hex(r.key.value()), to_hex(head) + to_hex(hex(r.tail)));
  }
}

TEST(IndexKeyNames, NamesThatNeedQuotingKeepTheirBackquotesInTheKeys) {
  const auto names = index_key_names_new("n", "d", index_on("123", "my-index"));
  EXPECT_EQ(names->tb, "`123`");
  EXPECT_EQ(names->ix, "`my-index`");
  using namespace std::string_view_literals;
  // The quoted form is part of the stored bytes, so a change in how names are displayed would also
  // move the keys.
  EXPECT_EQ(index_btree_node_key(*names, std::nullopt).value(), text_key("/*n\0*d\0*`123`\0+`my-index`\0!bd\0"sv));
}

TEST(TreeNodeKey, EveryProvider) {
  const auto names = std::make_shared<const IndexKeyNames>(IndexKeyNames{"n", "d", "t", "ix"});
  const std::string head = "2F2A6E002A64002A74002B697800";
  struct Row {
    TreeNodeKind kind;
    std::string marker;
  };
  const Row rows[] = {{TreeNodeKind::DocIds, "216264"},
                      {TreeNodeKind::DocLengths, "21626C"},
                      {TreeNodeKind::Postings, "216270"},
                      {TreeNodeKind::Terms, "216274"},
                      {TreeNodeKind::Vector, "21766D"}};
  for (const Row& r : rows) {
    EXPECT_EQ(to_hex(tree_node_key(TreeNodeProvider{r.kind, names}, 1).value()),
              to_hex(hex(head + r.marker + "01 0000000000000001")));
  }
  // The Postings key again, spelled out in full so that the expected side does not depend on the
  // hex helper.
  EXPECT_EQ(to_hex(tree_node_key(TreeNodeProvider{TreeNodeKind::Postings, names}, 1).value()),
            "2f2a6e002a64002a74002b6978002162700100000000000000" "01");
  // Parentheses matter: Key(8, 0) is eight zero bytes, while braces would give the two bytes 8 and
  // 0.
  EXPECT_EQ(tree_node_key(TreeNodeProvider{TreeNodeKind::BareId, nullptr}, 0).value(), Key(8, 0));
  EXPECT_EQ(tree_node_key(TreeNodeProvider{TreeNodeKind::BareId, nullptr}, 258).value(), hex("0000000000000102"));
  // As decimal text 10 would sort before 2; the fixed-width form keeps numeric order.
  EXPECT_LT(tree_node_key(TreeNodeProvider{TreeNodeKind::Terms, names}, 2).value(),
            tree_node_key(TreeNodeProvider{TreeNodeKind::Terms, names}, 10).value());
  const auto missing = tree_node_key(TreeNodeProvider{TreeNodeKind::Terms, nullptr}, 1);
  // Stops the test here on an unexpected success, as error() may be read only from a failure.
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), EngineErrorKind::Unreachable);
}

}  // namespace engine_key_index_key_names_test
}  // namespace tolvane::key
