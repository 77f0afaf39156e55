/*
 * Builds the storage keys of one index's structures from four names held in a shared, immutable
 * record. Each structure builder fills a key record with those names and its own ids, then answers
 * with the result of encode(), so a refusal reaches the caller as an error. tree_node_key chooses
 * among the tree builders by provider kind, so its caller needs only a provider and a node id.
 */
#include "engine/key/index_key_names.h"

#include "engine/key/index.h"
#include "engine/key/ordered/writer.h"
#include "engine/key/table.h"
#include "engine/sql/text/display.h"
#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::key {

// The statement's what is the table and its name is the index. All four fields are strings, so
// swapping two would still compile and silently change every key.
std::shared_ptr<const IndexKeyNames> index_key_names_new(std::string_view ns, std::string_view db,
                                                         const sql::DefineIndexStatement& ix) {
  return std::make_shared<const IndexKeyNames>(
      IndexKeyNames{std::string(ns), std::string(db), sql::display(ix.what), sql::display(ix.name)});
}

Result<Key> index_term_doc_list_key(const IndexKeyNames& n, std::uint64_t term_id) {
  return IndexTermDocList{n.ns, n.db, n.tb, n.ix, term_id}.encode();
}
Result<Key> index_btree_node_key(const IndexKeyNames& n, std::optional<std::uint64_t> node_id) {
  return IndexBTreeNode{n.ns, n.db, n.tb, n.ix, node_id}.encode();
}
Result<Key> index_term_list_key(const IndexKeyNames& n, std::uint64_t doc_id) {
  return IndexTermList{n.ns, n.db, n.tb, n.ix, doc_id}.encode();
}
Result<Key> index_btree_node_doc_lengths_key(const IndexKeyNames& n, std::optional<std::uint64_t> node_id) {
  return IndexBTreeNodeDocLengths{n.ns, n.db, n.tb, n.ix, node_id}.encode();
}
Result<Key> index_btree_node_postings_key(const IndexKeyNames& n, std::optional<std::uint64_t> node_id) {
  return IndexBTreeNodePostings{n.ns, n.db, n.tb, n.ix, node_id}.encode();
}
// The term id goes before the document id, so the entries of one term lie together, ordered by
// document.
Result<Key> index_term_doc_frequency_key(const IndexKeyNames& n, std::uint64_t term_id, std::uint64_t doc_id) {
  return IndexTermDocFrequency{n.ns, n.db, n.tb, n.ix, term_id, doc_id}.encode();
}
Result<Key> index_btree_node_terms_key(const IndexKeyNames& n, std::optional<std::uint64_t> node_id) {
  return IndexBTreeNodeTerms{n.ns, n.db, n.tb, n.ix, node_id}.encode();
}
Result<Key> index_mtree_node_key(const IndexKeyNames& n, std::optional<std::uint64_t> node_id) {
  return IndexVectorNode{n.ns, n.db, n.tb, n.ix, node_id}.encode();
}
Result<Key> index_full_text_state_key(const IndexKeyNames& n) {
  return IndexFullTextState{n.ns, n.db, n.tb, n.ix}.encode();
}

Result<Key> tree_node_key(const TreeNodeProvider& provider, std::uint64_t node_id) {
  // Handled before the null check, because this kind may carry no names.
  if (provider.kind == TreeNodeKind::BareId) {
    Key out;
    // Fixed width keeps byte order equal to id order: 258 becomes 00 00 00 00 00 00 01 02.
    ordered::write_u64(out, node_id);
    return out;
  }
  if (!provider.names) return fail(err::Unreachable{"tree_node_key"});
  const IndexKeyNames& n = *provider.names;
  switch (provider.kind) {
    // The plain id converts to a filled optional, so even node 0 is written as present, never as
    // the absent form.
    case TreeNodeKind::DocIds: return index_btree_node_key(n, node_id);
    case TreeNodeKind::DocLengths: return index_btree_node_doc_lengths_key(n, node_id);
    case TreeNodeKind::Postings: return index_btree_node_postings_key(n, node_id);
    case TreeNodeKind::Terms: return index_btree_node_terms_key(n, node_id);
    case TreeNodeKind::Vector: return index_mtree_node_key(n, node_id);
    case TreeNodeKind::BareId: break;
  }
  return fail(err::Unreachable{"tree_node_key"});
}

}  // namespace tolvane::key
