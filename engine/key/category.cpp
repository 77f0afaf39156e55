/*
 * Maps a key category to its name by using the enumerator's value as an index into a table of
 * string literals, so the returned views stay valid for the whole run.
 */
#include "engine/key/category.h"

#include <array>

namespace tolvane::key {
namespace {

// Entries must stand in the order of the enumerators. Too few would still compile and leave empty
// names at the end.
constexpr std::array<std::string_view, kKeyCategoryCount> kNames = {
    "Unknown",
    "Root",
    "Heartbeat",
    "Node",
    "NamespaceIdentifier",
    "Namespace",
    "User",
    "NodeRoot",
    "NodeLiveQuery",
    "NamespaceRoot",
    "DatabaseAlias",
    "DatabaseIdentifier",
    "DatabaseLogAlias",
    "NamespaceToken",
    "NamespaceUser",
    "DatabaseRoot",
    "DatabaseAnalyzer",
    "DatabaseFunction",
    "DatabaseLog",
    "DatabaseModel",
    "DatabaseParameter",
    "DatabaseScope",
    "DatabaseTable",
    "DatabaseTableIdentifier",
    "DatabaseToken",
    "DatabaseTimestamp",
    "DatabaseUser",
    "DatabaseVersionstamp",
    "ScopeRoot",
    "ScopeToken",
    "TableRoot",
    "TableEvent",
    "TableField",
    "TableView",
    "IndexDefinition",
    "TableLiveQuery",
    "IndexRoot",
    "IndexTermDocList",
    "IndexBTreeNode",
    "IndexTermDocFrequency",
    "IndexDocKeys",
    "IndexTermList",
    "IndexBTreeNodeDocLengths",
    "IndexOffset",
    "IndexBTreeNodePostings",
    "IndexFullTextState",
    "IndexBTreeNodeTerms",
    "IndexTerms",
    "Index",
    "ChangeFeed",
    "Thing",
    "Graph",
};
// Ties the count to the last enumerator, so one added after Graph must move both this check and
// kKeyCategoryCount.
static_assert(static_cast<std::size_t>(KeyCategory::Graph) + 1 == kKeyCategoryCount);

}  // namespace

std::string_view name(KeyCategory category) {
  const auto i = static_cast<std::size_t>(category);
  // A byte read from storage may hold any value; never index past the table.
  return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

}  // namespace tolvane::key
