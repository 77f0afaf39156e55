// TreeStore: the store through which an index tree (a B-tree of a full-text index, the M-tree of a
// vector index) reads and writes its nodes within one transaction, each node one value in the
// key-value store under the key tree_node_key(provider, id).
//
// A store is opened for one transaction either to read or to write, and keeps that kind.
// - Read: get_node hands out the shared nodes of the tree's cache; nothing is copied or recorded.
// - Write: get_node_mut hands out a private copy (or the node handed back before); set_node takes
//   it back saying whether it changed; remove_node marks it for deletion; finish writes every
//   changed node once, in its last version (handing it, with its bytes, to the tree's decoded
//   nodes), then deletes the removed ones. Nothing reaches the key-value store before finish (or
//   write_out, a finish in the middle of a write), and a store dropped without them writes nothing.
// Each kind refuses the other's operations (Unreachable naming the operation).
//
// The node type N is the tree's own (one instance per node type). A store is used by the one
// thread that runs its transaction; its cache is shared and synchronises itself.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/err/result.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/idx/trees/tree_cache.h"
#include "engine/idx/trees/tree_node_load.h"
#include "engine/key/index_key_names.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {

enum class TreeStoreMode : std::uint8_t { Read, Write };

template <class N>
class TreeStore {
 public:
  TreeStore(key::TreeNodeProvider provider, TreeCache<N> cache, TreeStoreMode mode)
      : mode_(mode), provider_(std::move(provider)), cache_(std::move(cache)) {}
  // A store over a private, empty cache of its own (generation 0, kept unbounded).
  TreeStore(TreeStoreMode mode, key::TreeNodeProvider provider)
      : mode_(mode), provider_(provider), cache_(0, std::move(provider), 0) {}

  TreeStoreMode mode() const { return mode_; }
  const key::TreeNodeProvider& provider() const { return provider_; }
  const TreeCache<N>& cache() const { return cache_; }

  // Reads node `id` from the key-value store: one attempt, nothing cached.
  static Result<StoredNode<N>> load(const key::TreeNodeProvider& keys, kvs::Transaction& tx, NodeId id)
    requires TreeNodeCodec<N>
  {
    return load_tree_node<N>(keys, tx, id);
  }

  // Wraps a freshly built node (the new sibling or root of a split) under its key; the caller
  // hands it in with set_node. A store opened for reading never splits: Unreachable.
  Result<StoredNode<N>> new_node(NodeId id, N node) const {
    if (mode_ == TreeStoreMode::Read) return fail(err::Unreachable{"TreeStore::new_node"});
    auto node_key = TRY(key::tree_node_key(provider_, id));
    return StoredNode<N>{std::move(node), id, std::move(node_key), 0};
  }

  // The shared cached node, for reading only.
  Result<SharedNode<N>> get_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Read) return fail(err::Unreachable{"TreeStore::get_node"});
    return cache_.get_node(tx, id);
  }

  // The same node, read without entering the cache when it is not there (TreeCache::peek_node).
  Result<SharedNode<N>> peek_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Read) return fail(err::Unreachable{"TreeStore::peek_node"});
    return cache_.peek_node(tx, id);
  }

  // A node to read through a write store, for a walk that changes nothing: the one handed back
  // earlier in this transaction, else the shared cached one; nothing is copied or recorded. A
  // node of the former is lent, valid until the store next changes.
  Result<SharedNode<N>> view_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::view_node"});
    if (auto held = nodes_.find(id); held != nodes_.end()) return SharedNode<N>(SharedNode<N>(), &held->second);
    return cache_.get_node(tx, id);
  }

  // A node of the caller's own to change: the one handed back earlier in this transaction (taken
  // out of the store), else a copy of the cached one, or of one loaded without entering the cache
  // (TreeCache::writer_node): the store keeps the copy from then on, so a writer holds each node
  // it changes once, not a second time in the cache it shares.
  Result<StoredNode<N>> get_node_mut(kvs::Transaction& tx, NodeId id)
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::get_node_mut"});
    if (auto held = nodes_.find(id); held != nodes_.end()) {
      StoredNode<N> node = std::move(held->second);
      nodes_.erase(held);
      return node;
    }
    return cache_.writer_node(tx, id);
  }

  // Takes a node back; `updated` says it changed and must be written by finish. A node removed in
  // this transaction cannot come back (its id, when updated, stays recorded as changed).
  Result<void> set_node(StoredNode<N> node, bool updated) {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::set_node"});
    if (updated) updated_.insert(node.id);
    if (removed_.contains(node.id)) return fail(err::Unreachable{"TreeTransactionWrite::set_node(2)"});
    const NodeId id = node.id;
    nodes_.insert_or_assign(id, std::move(node));
    return {};
  }

  // Marks node `id` for deletion under `node_key`; a node handed back before stays unwritten.
  Result<void> remove_node(NodeId id, kvs::Key node_key) {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::remove_node"});
    updated_.erase(id);
    removed_.insert_or_assign(id, std::move(node_key));
    return {};
  }

  // Writes the changed nodes, then deletes the removed ones. True when there was anything to
  // write or delete. Stops at the first failure, leaving what was done to the transaction.
  Result<bool> finish(kvs::Transaction& tx)
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Write) return false;
    const bool changed = !updated_.empty() || !removed_.empty();
    for (const NodeId id : updated_) {
      auto held = nodes_.find(id);
      if (held == nodes_.end()) return fail(err::Unreachable{"TreeTransactionWrite::finish(2)"});
      StoredNode<N> node = std::move(held->second);
      nodes_.erase(held);
      auto val = TRY(node.node.try_to_val());
      TRY(tx.set(node.key, val));
      cache_.remember_written(std::move(node), val);
    }
    updated_.clear();
    std::vector<NodeId> ids;
    ids.reserve(removed_.size());
    for (const auto& entry : removed_) ids.push_back(entry.first);
    for (const NodeId id : ids) {
      auto entry = removed_.extract(id);
      if (entry.empty()) continue;
      TRY(tx.del(entry.mapped()));
    }
    return changed;
  }

  // finish, in the middle of a write: the changed nodes go into the transaction and the store goes
  // on holding nothing, over a fresh private cache at `generation` (the tree's next). Its later
  // loads then read the transaction's own versions of the nodes written, never the ones a cache
  // shared with other transactions holds; the decoded nodes serve a load only for equal bytes.
  // Unchanged nodes handed back are let go too (the transaction holds them as they are).
  Result<bool> write_out(kvs::Transaction& tx, std::uint64_t generation)
    requires TreeNodeCodec<N>
  {
    const bool changed = TRY(finish(tx));
    nodes_.clear();
    cache_ = cache_.emptied(generation);
    return changed;
  }

  // What the write kind holds now, for its owner's checks.
  std::size_t held_nodes() const { return nodes_.size(); }
  std::size_t updated_count() const { return updated_.size(); }
  std::size_t removed_count() const { return removed_.size(); }

 private:
  TreeStoreMode mode_;
  key::TreeNodeProvider provider_;
  TreeCache<N> cache_;
  std::unordered_map<NodeId, StoredNode<N>> nodes_;
  std::unordered_set<NodeId> updated_;
  std::unordered_map<NodeId, kvs::Key> removed_;
};

}  // namespace tolvane::idx
