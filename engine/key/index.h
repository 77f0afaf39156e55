// The keys of one index, I = T "+" ix 0x00 (T the table head), and the ranges of its entries.
//
//   IndexRoot                 I                                 nothing stored: head of the index
//   IndexEntryKey             I "*" A 0x00 | I "*" A 0x01 id    an entry: the indexed record's Thing
//       A = each field value in the ordered Value encoding, then 0x01. A unique index writes its
//       entries without the id (equal values meet on one key), other indexes with it.
//   IndexTermDocList          I "!bc" term(u64)                 the documents holding a term
//   IndexBTreeNode            I "!bd" 0x00 | I "!bd" 0x01 node  doc-id tree state | node
//   IndexTermDocFrequency     I "!bf" term doc                  a term's frequency in a document
//   IndexDocKeys              I "!bi" doc                       the record key of a document id
//   IndexTermList             I "!bk" doc                       the terms of a document
//   IndexBTreeNodeDocLengths  I "!bl" 0x00 | 0x01 node          doc-length tree state | node
//   IndexOffset               I "!bo" doc term                  a term's offsets in a document
//   IndexBTreeNodePostings    I "!bp" 0x00 | 0x01 node          postings tree state | node
//   IndexBTreeNodeTerms       I "!bt" 0x00 | 0x01 node          terms tree state | node
//   IndexTerms                I "!bu" term                      the text of a term
//   IndexVectorNode           I "!vm" 0x00 | 0x01 node          M-tree state | node (no category)
// Numbers are u64 BE, so ids sort numerically and a tree's state key before its nodes.
//
// Ranges, with X = I "*": every entry [X 0x00, X 0xFF); entries equal to values v
// [X A(v) 0x00, X A(v) 0xFF). Records borrow their names, values and id. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"

namespace tolvane::key {

struct IndexRoot {
  static constexpr KeyCategory kCategory = KeyCategory::IndexRoot;
  std::string_view ns, db, tb, ix;
  static constexpr auto kFields =
      field::fields(field::ix_head(&IndexRoot::ns, &IndexRoot::db, &IndexRoot::tb, &IndexRoot::ix));
  Result<Key> encode() const;
};

struct IndexEntryKey {
  static constexpr KeyCategory kCategory = KeyCategory::Index;
  std::string_view ns, db, tb, ix;
  std::span<const sql::Value> fd;
  const sql::Id* id = nullptr;  // absent for a unique index's entries
  static constexpr auto kFields =
      field::fields(field::ix_head(&IndexEntryKey::ns, &IndexEntryKey::db, &IndexEntryKey::tb, &IndexEntryKey::ix),
                    field::lit("*"), field::cut, field::values(&IndexEntryKey::fd), field::opt_id(&IndexEntryKey::id));
  Result<Key> encode() const;
};

// The index structures: I, a marker, then the kind's numbers.
#define TOLVANE_INDEX_KEY(Name, Category, marker, members, ...)                                               \
  struct Name {                                                                                               \
    static constexpr KeyCategory kCategory = Category;                                                        \
    std::string_view ns, db, tb, ix;                                                                          \
    members;                                                                                                  \
    static constexpr auto kFields =                                                                           \
        field::fields(field::ix_head(&Name::ns, &Name::db, &Name::tb, &Name::ix), field::lit(marker), __VA_ARGS__); \
    Result<Key> encode() const;                                                                               \
  }
TOLVANE_INDEX_KEY(IndexTermDocList, KeyCategory::IndexTermDocList, "!bc", std::uint64_t term_id = 0,
                  field::u64(&IndexTermDocList::term_id));
TOLVANE_INDEX_KEY(IndexBTreeNode, KeyCategory::IndexBTreeNode, "!bd", std::optional<std::uint64_t> node_id,
                  field::opt_u64(&IndexBTreeNode::node_id));
TOLVANE_INDEX_KEY(IndexTermDocFrequency, KeyCategory::IndexTermDocFrequency, "!bf",
                  std::uint64_t term_id = 0; std::uint64_t doc_id = 0, field::u64(&IndexTermDocFrequency::term_id),
                  field::u64(&IndexTermDocFrequency::doc_id));
TOLVANE_INDEX_KEY(IndexDocKeys, KeyCategory::IndexDocKeys, "!bi", std::uint64_t node_id = 0,  // a document id
                  field::u64(&IndexDocKeys::node_id));
TOLVANE_INDEX_KEY(IndexTermList, KeyCategory::IndexTermList, "!bk", std::uint64_t doc_id = 0,
                  field::u64(&IndexTermList::doc_id));
TOLVANE_INDEX_KEY(IndexBTreeNodeDocLengths, KeyCategory::IndexBTreeNodeDocLengths, "!bl",
                  std::optional<std::uint64_t> node_id, field::opt_u64(&IndexBTreeNodeDocLengths::node_id));
TOLVANE_INDEX_KEY(IndexOffset, KeyCategory::IndexOffset, "!bo", std::uint64_t doc_id = 0; std::uint64_t term_id = 0,
                  field::u64(&IndexOffset::doc_id), field::u64(&IndexOffset::term_id));
TOLVANE_INDEX_KEY(IndexBTreeNodePostings, KeyCategory::IndexBTreeNodePostings, "!bp",
                  std::optional<std::uint64_t> node_id, field::opt_u64(&IndexBTreeNodePostings::node_id));
TOLVANE_INDEX_KEY(IndexBTreeNodeTerms, KeyCategory::IndexBTreeNodeTerms, "!bt", std::optional<std::uint64_t> node_id,
                  field::opt_u64(&IndexBTreeNodeTerms::node_id));
TOLVANE_INDEX_KEY(IndexTerms, KeyCategory::IndexTerms, "!bu", std::uint64_t term_id = 0,
                  field::u64(&IndexTerms::term_id));
// No category of its own.
TOLVANE_INDEX_KEY(IndexVectorNode, KeyCategory::Unknown, "!vm", std::optional<std::uint64_t> node_id,
                  field::opt_u64(&IndexVectorNode::node_id));
#undef TOLVANE_INDEX_KEY

// --- ranges [prefix, suffix) of an index's entries ---

Result<Key> key_index_prefix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix);
Result<Key> key_index_suffix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix);
Result<Key> key_index_values_prefix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values);
Result<Key> key_index_values_suffix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values);

}  // namespace tolvane::key
