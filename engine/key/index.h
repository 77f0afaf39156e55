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
#include "engine/key/key_writer.h"

namespace tolvane::key {

struct IndexRoot {
  static constexpr KeyCategory kCategory = KeyCategory::IndexRoot;
  std::string_view ns, db, tb, ix;
  Result<Key> encode() const;
};

struct IndexEntryKey {
  static constexpr KeyCategory kCategory = KeyCategory::Index;
  std::string_view ns, db, tb, ix;
  std::span<const sql::Value> fd;
  const sql::Id* id = nullptr;  // absent for a unique index's entries
  Result<Key> encode() const;
};

#define TOLVANE_INDEX_KEY(Name, ...)                              \
  struct Name {                                                   \
    static constexpr KeyCategory kCategory = KeyCategory::Name;   \
    std::string_view ns, db, tb, ix;                              \
    __VA_ARGS__;                                                  \
    Result<Key> encode() const;                                   \
  }
TOLVANE_INDEX_KEY(IndexTermDocList, std::uint64_t term_id = 0);
TOLVANE_INDEX_KEY(IndexBTreeNode, std::optional<std::uint64_t> node_id);
TOLVANE_INDEX_KEY(IndexTermDocFrequency, std::uint64_t term_id = 0; std::uint64_t doc_id = 0);
TOLVANE_INDEX_KEY(IndexDocKeys, std::uint64_t node_id = 0);  // holds a document id
TOLVANE_INDEX_KEY(IndexTermList, std::uint64_t doc_id = 0);
TOLVANE_INDEX_KEY(IndexBTreeNodeDocLengths, std::optional<std::uint64_t> node_id);
TOLVANE_INDEX_KEY(IndexOffset, std::uint64_t doc_id = 0; std::uint64_t term_id = 0);
TOLVANE_INDEX_KEY(IndexBTreeNodePostings, std::optional<std::uint64_t> node_id);
TOLVANE_INDEX_KEY(IndexBTreeNodeTerms, std::optional<std::uint64_t> node_id);
TOLVANE_INDEX_KEY(IndexTerms, std::uint64_t term_id = 0);
#undef TOLVANE_INDEX_KEY

struct IndexVectorNode {
  static constexpr KeyCategory kCategory = KeyCategory::Unknown;  // no category of its own
  std::string_view ns, db, tb, ix;
  std::optional<std::uint64_t> node_id;
  Result<Key> encode() const;
};

// --- ranges [prefix, suffix) of an index's entries ---

Result<Key> key_index_prefix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix);
Result<Key> key_index_suffix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix);
Result<Key> key_index_values_prefix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values);
Result<Key> key_index_values_suffix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values);

}  // namespace tolvane::key
