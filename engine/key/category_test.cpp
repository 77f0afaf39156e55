/*
 * Fixes the name and the numeric value of the key categories, since the value is what gets stored,
 * and checks that the name reaches the error text for a taken key. The names are written out a
 * second time here, so a swap in the table or in the enum shows up as a mismatch.
 */
#include "engine/key/category.h"

#include <gtest/gtest.h>

#include <string_view>

#include "engine/err/engine_error.h"

namespace tolvane::key {
namespace engine_key_category_test {

TEST(KeyCategory, EveryNameInItsFixedPlace) {
  constexpr std::string_view kExpected[] = {
      "Unknown", "Root", "Heartbeat", "Node", "NamespaceIdentifier", "Namespace", "User", "NodeRoot",
      "NodeLiveQuery", "NamespaceRoot", "DatabaseAlias", "DatabaseIdentifier", "DatabaseLogAlias",
      "NamespaceToken", "NamespaceUser", "DatabaseRoot", "DatabaseAnalyzer", "DatabaseFunction", "DatabaseLog",
      "DatabaseModel", "DatabaseParameter", "DatabaseScope", "DatabaseTable", "DatabaseTableIdentifier",
      "DatabaseToken", "DatabaseTimestamp", "DatabaseUser", "DatabaseVersionstamp", "ScopeRoot", "ScopeToken",
      "TableRoot", "TableEvent", "TableField", "TableView", "IndexDefinition", "TableLiveQuery", "IndexRoot",
      "IndexTermDocList", "IndexBTreeNode", "IndexTermDocFrequency", "IndexDocKeys", "IndexTermList",
      "IndexBTreeNodeDocLengths", "IndexOffset", "IndexBTreeNodePostings", "IndexFullTextState",
      "IndexBTreeNodeTerms", "IndexTerms", "Index", "ChangeFeed", "Thing", "Graph"};
  // Keeps the loop below inside kExpected, and makes a new category fail to compile until its name
  // is listed.
  static_assert(std::size(kExpected) == kKeyCategoryCount);
  for (std::size_t i = 0; i < kKeyCategoryCount; ++i)
    EXPECT_EQ(name(static_cast<KeyCategory>(i)), kExpected[i]) << i;
}

TEST(KeyCategory, NamesFollowTheFixedOrder) {
  EXPECT_EQ(key::name(key::KeyCategory::Unknown), "Unknown");
  EXPECT_EQ(key::name(key::KeyCategory::DatabaseTable), "DatabaseTable");
  // An enumerator inserted earlier would shift this number and change the meaning of bytes already
  // stored.
  EXPECT_EQ(static_cast<int>(key::KeyCategory::DatabaseTable), 22);
  EXPECT_EQ(key::name(key::KeyCategory::IndexFullTextState), "IndexFullTextState");
  EXPECT_EQ(static_cast<int>(key::KeyCategory::Thing), 50);
  EXPECT_EQ(key::name(key::KeyCategory::Graph), "Graph");
  EXPECT_EQ(static_cast<int>(key::KeyCategory::Graph), 51);
  // 200 lies past the last value, 51, and takes the fallback. The enum's fixed one-byte type makes
  // the cast well defined.
  EXPECT_EQ(key::name(static_cast<key::KeyCategory>(200)), "Unknown");
}

TEST(KeyCategory, TheTakenKeyMessageNamesTheCategory) {
  // The category becomes text through the HeldText specialisation in category.h, which calls
  // name().
  EXPECT_EQ(EngineError(err::TxKeyAlreadyExistsCategory{KeyCategory::DatabaseTable}).to_string(),
            "The key being inserted already exists: DatabaseTable");
}

}  // namespace engine_key_category_test
}  // namespace tolvane::key
