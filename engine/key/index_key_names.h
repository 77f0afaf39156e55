// IndexKeyNames: the four names every structure key of one index begins with, computed once when
// the index is opened and shared (immutable) by its tree stores, caches and writers; and the
// builders of those structure keys and of tree node keys.
//
// tb and ix are held in identifier display form (bare when plain, otherwise in backquotes), so the
// backquotes are part of every key of such an index. Keys:
//   "/" "*" ns 0x00 "*" db 0x00 "*" tb 0x00 "+" ix 0x00 marker ids      (every builder but one)
//   "/" "*" ns 0x00 "*" db 0x00 "*" tb 0x00 "!bs" ix 0x00                (the full-text state)
// Immutable after creation: any number of threads may share one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/key/key_writer.h"
#include "engine/sql/fwd.h"

namespace tolvane::key {

struct IndexKeyNames {
  std::string ns;
  std::string db;
  std::string tb;
  std::string ix;
};

// The names of index `ix` in namespace ns and database db (both already selected).
std::shared_ptr<const IndexKeyNames> index_key_names_new(std::string_view ns, std::string_view db,
                                                         const sql::DefineIndexStatement& ix);

Result<Key> index_term_doc_list_key(const IndexKeyNames& names, std::uint64_t term_id);
Result<Key> index_btree_node_key(const IndexKeyNames& names, std::optional<std::uint64_t> node_id);
Result<Key> index_term_list_key(const IndexKeyNames& names, std::uint64_t doc_id);
Result<Key> index_btree_node_doc_lengths_key(const IndexKeyNames& names, std::optional<std::uint64_t> node_id);
Result<Key> index_btree_node_postings_key(const IndexKeyNames& names, std::optional<std::uint64_t> node_id);
Result<Key> index_term_doc_frequency_key(const IndexKeyNames& names, std::uint64_t term_id, std::uint64_t doc_id);
Result<Key> index_btree_node_terms_key(const IndexKeyNames& names, std::optional<std::uint64_t> node_id);
Result<Key> index_mtree_node_key(const IndexKeyNames& names, std::optional<std::uint64_t> node_id);
Result<Key> index_full_text_state_key(const IndexKeyNames& names);

// Which tree of an index a tree store serves; all but BareId carry the index's names.
enum class TreeNodeKind : std::uint8_t { DocIds, DocLengths, Postings, Terms, Vector, BareId };

struct TreeNodeProvider {
  TreeNodeKind kind = TreeNodeKind::BareId;
  std::shared_ptr<const IndexKeyNames> names;  // null only for BareId
};

// The storage key of node `node_id`: the index structure key with the node id present, or for
// BareId the id alone as 8 bytes BE. A provider without names (other than BareId) is refused.
Result<Key> tree_node_key(const TreeNodeProvider& provider, std::uint64_t node_id);

}  // namespace tolvane::key
