/*
 * Builds the bounds of an index's entry ranges and compiles the encoders of the index key kinds,
 * which all walk their own field lists through encode_key. The ranges fill an IndexEntryKey with
 * the four owner names only, because writing stops at the cut before its values and id are read.
 */
#include "engine/key/index.h"

namespace tolvane::key {

Result<Key> key_index_prefix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  return range_begin(with_names<IndexEntryKey>(ns, db, tb, ix));
}
Result<Key> key_index_suffix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  return range_end(with_names<IndexEntryKey>(ns, db, tb, ix));
}
Result<Key> key_index_values_prefix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values) {
  // The closing byte stands where an entry has its id tag. An entry without an id ends in 0x00 and
  // so equals this prefix, which must be treated as inclusive; entries with an id continue with
  // 0x01 and sort after it, below the suffix.
  return range_head(with_names<IndexEntryKey>(ns, db, tb, ix)).values(values).byte(kRangeStart).finish();
}
Result<Key> key_index_values_suffix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values) {
  return range_head(with_names<IndexEntryKey>(ns, db, tb, ix)).values(values).byte(kRangeEnd).finish();
}

Result<Key> IndexRoot::encode() const { return encode_key(*this); }
// A null `id` writes the tag 0x00; otherwise the pointed-to Id is read here and must still be
// alive.
Result<Key> IndexEntryKey::encode() const { return encode_key(*this); }
Result<Key> IndexTermDocList::encode() const { return encode_key(*this); }
Result<Key> IndexBTreeNode::encode() const { return encode_key(*this); }
Result<Key> IndexTermDocFrequency::encode() const { return encode_key(*this); }
Result<Key> IndexDocKeys::encode() const { return encode_key(*this); }
Result<Key> IndexTermList::encode() const { return encode_key(*this); }
Result<Key> IndexBTreeNodeDocLengths::encode() const { return encode_key(*this); }
Result<Key> IndexOffset::encode() const { return encode_key(*this); }
Result<Key> IndexBTreeNodePostings::encode() const { return encode_key(*this); }
Result<Key> IndexBTreeNodeTerms::encode() const { return encode_key(*this); }
Result<Key> IndexTerms::encode() const { return encode_key(*this); }
Result<Key> IndexVectorNode::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
