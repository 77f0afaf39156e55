#include "engine/key/index.h"

namespace tolvane::key {
namespace {

constexpr std::string_view kTermDocList = "!bc";
constexpr std::string_view kDocIdTree = "!bd";
constexpr std::string_view kTermDocFrequency = "!bf";
constexpr std::string_view kDocKeys = "!bi";
constexpr std::string_view kTermList = "!bk";
constexpr std::string_view kDocLengthTree = "!bl";
constexpr std::string_view kOffset = "!bo";
constexpr std::string_view kPostingsTree = "!bp";
constexpr std::string_view kTermsTree = "!bt";
constexpr std::string_view kTerms = "!bu";
constexpr std::string_view kVectorTree = "!vm";

template <class K>
KeyWriter head(const K& k, std::string_view marker) {
  KeyWriter w = index_head(k.ns, k.db, k.tb, k.ix);
  w.marker(marker);
  return w;
}

KeyWriter entries_head(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  KeyWriter w = index_head(ns, db, tb, ix);
  w.byte(kLevelByte);
  return w;
}

}  // namespace

Result<Key> IndexRoot::encode() const { return index_head(ns, db, tb, ix).finish(); }

Result<Key> IndexEntryKey::encode() const { return entries_head(ns, db, tb, ix).values(fd).opt_id(id).finish(); }

Result<Key> IndexTermDocList::encode() const { return head(*this, kTermDocList).u64(term_id).finish(); }
Result<Key> IndexBTreeNode::encode() const { return head(*this, kDocIdTree).opt_u64(node_id).finish(); }
Result<Key> IndexTermDocFrequency::encode() const {
  return head(*this, kTermDocFrequency).u64(term_id).u64(doc_id).finish();
}
Result<Key> IndexDocKeys::encode() const { return head(*this, kDocKeys).u64(node_id).finish(); }
Result<Key> IndexTermList::encode() const { return head(*this, kTermList).u64(doc_id).finish(); }
Result<Key> IndexBTreeNodeDocLengths::encode() const { return head(*this, kDocLengthTree).opt_u64(node_id).finish(); }
Result<Key> IndexOffset::encode() const { return head(*this, kOffset).u64(doc_id).u64(term_id).finish(); }
Result<Key> IndexBTreeNodePostings::encode() const { return head(*this, kPostingsTree).opt_u64(node_id).finish(); }
Result<Key> IndexBTreeNodeTerms::encode() const { return head(*this, kTermsTree).opt_u64(node_id).finish(); }
Result<Key> IndexTerms::encode() const { return head(*this, kTerms).u64(term_id).finish(); }
Result<Key> IndexVectorNode::encode() const { return head(*this, kVectorTree).opt_u64(node_id).finish(); }

Result<Key> key_index_prefix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  return entries_head(ns, db, tb, ix).byte(kRangeStart).finish();
}
Result<Key> key_index_suffix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  return entries_head(ns, db, tb, ix).byte(kRangeEnd).finish();
}
Result<Key> key_index_values_prefix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values) {
  return entries_head(ns, db, tb, ix).values(values).byte(kRangeStart).finish();
}
Result<Key> key_index_values_suffix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values) {
  return entries_head(ns, db, tb, ix).values(values).byte(kRangeEnd).finish();
}

}  // namespace tolvane::key
