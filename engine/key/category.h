// KeyCategory: the kind of a storage key, named in words where an error has to say which key it
// met (an insert-if-absent write that finds its key taken; the error holds it as an err::Held).
// Stored in one byte whose value is the enumerator's position, so the order below is fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/err/held.h"

namespace tolvane::key {

enum class KeyCategory : std::uint8_t {
  Unknown,
  Root,
  Heartbeat,
  Node,
  NamespaceIdentifier,
  Namespace,
  User,
  NodeRoot,
  NodeLiveQuery,
  NamespaceRoot,
  DatabaseAlias,
  DatabaseIdentifier,
  DatabaseLogAlias,
  NamespaceToken,
  NamespaceUser,
  DatabaseRoot,
  DatabaseAnalyzer,
  DatabaseFunction,
  DatabaseLog,
  DatabaseModel,
  DatabaseParameter,
  DatabaseScope,
  DatabaseTable,
  DatabaseTableIdentifier,
  DatabaseToken,
  DatabaseTimestamp,
  DatabaseUser,
  DatabaseVersionstamp,
  ScopeRoot,
  ScopeToken,
  TableRoot,
  TableEvent,
  TableField,
  TableView,
  IndexDefinition,
  TableLiveQuery,
  IndexRoot,
  IndexTermDocList,
  IndexBTreeNode,
  IndexTermDocFrequency,
  IndexDocKeys,
  IndexTermList,
  IndexBTreeNodeDocLengths,
  IndexOffset,
  IndexBTreeNodePostings,
  IndexFullTextState,
  IndexBTreeNodeTerms,
  IndexTerms,
  Index,
  ChangeFeed,
  Thing,
  Graph,
};

inline constexpr std::size_t kKeyCategoryCount = 52;

// The enumerator's own name ("DatabaseTable"); the text form wherever a category is shown.
std::string_view name(KeyCategory category);

}  // namespace tolvane::key

namespace tolvane::err {

template <>
struct HeldText<key::KeyCategory> {
  static std::string display(key::KeyCategory c) { return std::string(key::name(c)); }
  static std::string debug(key::KeyCategory c) { return std::string(key::name(c)); }
};

}  // namespace tolvane::err
