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
//   A write_out keeps some of the nodes it holds (up to a cap in bytes its owner sets, inner nodes
//   first): the changed ones stay changed, the others as the transaction holds them, and so do
//   nodes a walk read (view_node) while the read cap (the keep cap unless set) has room. A later change or walk takes one without
//   reading or decoding it again. Only this store writes its tree's nodes while its writer lives
//   (a read of the index has the writer finished first), so a kept node stays the transaction's
//   version until the store changes it.
// Each kind refuses the other's operations (Unreachable naming the operation).
//
// The node type N is the tree's own (one instance per node type). A store is used by the one
// thread that runs its transaction; its cache is shared and synchronises itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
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
  // earlier in this transaction or kept, else the cached one, of which the store keeps a copy while
  // its cap has room (a walk in no order over a tree larger than the cache, the document ids of an
  // UPDATE's records, then decodes each node once, not once a miss). A node of the store's own is
  // lent, valid until the store next changes.
  Result<SharedNode<N>> view_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::view_node"});
    if (auto held = nodes_.find(id); held != nodes_.end()) return SharedNode<N>(SharedNode<N>(), &held->second);
    if (auto kept = kept_.find(id); kept != kept_.end()) return SharedNode<N>(SharedNode<N>(), &kept->second);
    SharedNode<N> node = TRY(cache_.get_node(tx, id));
    if constexpr (kTellsSize) {
      const std::size_t bytes = node_bytes(*node);
      if (read_cap() > 0 && kept_bytes_ + retained_bytes_ + bytes <= read_cap()) {
        auto [at, _] = kept_.emplace(id, *node);
        kept_bytes_ += bytes;
        pinned_.insert(id);
        return SharedNode<N>(SharedNode<N>(), &at->second);
      }
    }
    return node;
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
    if (auto kept = kept_.find(id); kept != kept_.end()) {
      StoredNode<N> node = std::move(kept->second);
      kept_bytes_ -= std::min(kept_bytes_, node_bytes(node));
      kept_.erase(kept);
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

  // Takes back a node its caller read for change and left as it was. One this store changed
  // before stays held, changed; any other is the version its cache and transaction hold, kept
  // among the nodes a walk read while the cap has room (a removal's path passes the same inner
  // nodes again), else let go: a write that reads many nodes to change a few then holds the few.
  Result<void> give_back_unchanged(StoredNode<N> node) {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::set_node"});
    if (removed_.contains(node.id)) return fail(err::Unreachable{"TreeTransactionWrite::set_node(2)"});
    if (!updated_.contains(node.id)) {
      if constexpr (kTellsSize) {
        const std::size_t bytes = node_bytes(node);
        if (read_cap() > 0 && kept_bytes_ + retained_bytes_ + bytes <= read_cap()) {
          const NodeId id = node.id;
          kept_.insert_or_assign(id, std::move(node));
          kept_bytes_ += bytes;
          pinned_.insert(id);
        }
      }
      return {};
    }
    const NodeId id = node.id;
    nodes_.insert_or_assign(id, std::move(node));
    return {};
  }

  // Marks node `id` for deletion under `node_key`; a node handed back before stays unwritten.
  Result<void> remove_node(NodeId id, kvs::Key node_key) {
    if (mode_ != TreeStoreMode::Write) return fail(err::Unreachable{"TreeStore::remove_node"});
    updated_.erase(id);
    if (auto kept = kept_.find(id); kept != kept_.end()) {
      kept_bytes_ -= std::min(kept_bytes_, node_bytes(kept->second));
      kept_.erase(kept);
    }
    removed_.insert_or_assign(id, std::move(node_key));
    return {};
  }

  // Writes the changed nodes, then deletes the removed ones. True when there was anything to
  // write or delete. Stops at the first failure, leaving what was done to the transaction. The
  // store keeps no node afterwards.
  Result<bool> finish(kvs::Transaction& tx)
    requires TreeNodeCodec<N>
  {
    const bool changed = TRY(write_changed(tx));
    nodes_.clear();
    drop_kept();
    return changed;
  }

  // finish, in the middle of a write, to hold less: the store keeps of the nodes it holds (changed
  // or not, and those it kept before) what fits its cap, inner nodes first, writes into the
  // transaction the changed ones it lets go, deletes the removed ones, and goes on over a fresh
  // private cache at `generation` (the tree's next). A changed node it keeps stays changed, to be
  // written by a later write-out or finish: a node changed again and again is encoded once. Its
  // later loads read the transaction's own versions of the nodes written, never the ones a cache
  // shared with other transactions holds; the decoded nodes serve a load only for equal bytes.
  // True when it wrote or deleted anything.
  Result<bool> write_out(kvs::Transaction& tx, std::uint64_t generation)
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Write) return false;
    std::unordered_map<NodeId, StoredNode<N>> leaving = shed();
    bool changed = !removed_.empty();
    for (auto& [id, node] : leaving) {
      if (updated_.erase(id) == 0) continue;
      auto val = TRY(node.node.try_to_val());
      TRY(tx.set(node.key, val));
      node.size = static_cast<std::uint32_t>(val.size());
      cache_.remember_written(node, val);
      changed = true;
    }
    TRY(delete_removed(tx));
    cache_ = cache_.emptied(generation);
    return changed;
  }

  // The most bytes of nodes a write_out keeps (0, the default: none). Only a node type that tells
  // its size (memory_bytes) is kept.
  void set_keep_cap(std::size_t bytes) { keep_cap_ = bytes; }
  std::size_t keep_cap() const { return keep_cap_; }
  // The most bytes of nodes it keeps decoded between two write-outs, those a walk read or a
  // change left as they were among them (the keep cap unless set): a writer whose tree fits it
  // decodes each node once, however it meets it; a write-out keeps only the keep cap of them.
  void set_read_cap(std::size_t bytes) { read_cap_ = bytes; }
  std::size_t read_cap() const { return read_cap_ ? *read_cap_ : keep_cap_; }
  // The bytes of the nodes kept at the last write-out and since, by the nodes' own measure.
  std::size_t kept_bytes() const { return kept_bytes_ + retained_bytes_; }
  std::size_t kept_nodes() const { return kept_.size(); }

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
  // Nodes as the transaction holds them, changed by no one since (mutable: a view fills it too).
  mutable std::unordered_map<NodeId, StoredNode<N>> kept_;
  mutable std::size_t kept_bytes_ = 0;
  std::size_t retained_bytes_ = 0;  // of the held nodes a write-out kept
  mutable std::unordered_set<NodeId> pinned_;  // the ids a write-out kept or held on, or a walk kept since
  std::size_t keep_cap_ = 0;
  std::optional<std::size_t> read_cap_;

  // What a node holds, with its key and its place in a map.
  static std::size_t node_bytes(const StoredNode<N>& node) {
    if constexpr (requires(const N& n) { n.memory_bytes(); }) {
      return node.node.memory_bytes() + node.key.capacity() + sizeof(StoredNode<N>) + 64;
    } else {
      return 0;
    }
  }
  static constexpr bool kTellsSize = requires(const N& n) { n.memory_bytes(); };

  // Writes every changed node (each stays held, as written) and deletes the removed ones.
  Result<bool> write_changed(kvs::Transaction& tx)
    requires TreeNodeCodec<N>
  {
    if (mode_ != TreeStoreMode::Write) return false;
    const bool changed = !updated_.empty() || !removed_.empty();
    std::vector<NodeId> written(updated_.begin(), updated_.end());
    for (const NodeId id : written) {
      auto held = nodes_.find(id);
      if (held == nodes_.end()) return fail(err::Unreachable{"TreeTransactionWrite::finish(2)"});
      StoredNode<N>& node = held->second;
      auto val = TRY(node.node.try_to_val());
      TRY(tx.set(node.key, val));
      node.size = static_cast<std::uint32_t>(val.size());
      cache_.remember_written(node, val);
      updated_.erase(id);
    }
    TRY(delete_removed(tx));
    return changed;
  }

  Result<void> delete_removed(kvs::Transaction& tx) {
    std::vector<NodeId> ids;
    ids.reserve(removed_.size());
    for (const auto& entry : removed_) ids.push_back(entry.first);
    for (const NodeId id : ids) {
      auto entry = removed_.extract(id);
      if (entry.empty()) continue;
      TRY(tx.del(entry.mapped()));
    }
    return {};
  }

  void drop_kept() {
    kept_.clear();
    kept_bytes_ = 0;
    retained_bytes_ = 0;
    pinned_.clear();
  }

  // Keeps of the held nodes and the kept ones what fits the cap and hands back the held nodes it
  // lets go (for their writing): inner nodes first (every descent passes them), then the nodes
  // kept or held on before (those taken out to change first), then the others held. A node once
  // kept so stays kept: a write that walks the whole tree again and again (the postings' sorted
  // runs) finds the same share of it decoded each time, where keeping the last nodes met would
  // keep just those the next walk meets last. A held node removed since is let go unwritten.
  std::unordered_map<NodeId, StoredNode<N>> shed() {
    std::unordered_map<NodeId, StoredNode<N>> held = std::move(nodes_);
    nodes_.clear();
    for (const auto& entry : removed_) held.erase(entry.first);
    if constexpr (!kTellsSize) {
      drop_kept();
      return held;
    } else {
      std::unordered_map<NodeId, StoredNode<N>> before = std::move(kept_);
      const std::unordered_set<NodeId> pinned = std::move(pinned_);
      drop_kept();
      if (keep_cap_ == 0) return held;
      std::unordered_map<NodeId, StoredNode<N>> leaving;
      std::size_t total = 0;
      // Held nodes that stay go back among the held (changed or not), kept ones among the kept.
      const auto take = [&](std::unordered_map<NodeId, StoredNode<N>>& from, bool inner, bool from_held) {
        for (auto it = from.begin(); it != from.end();) {
          if (it->second.node.is_internal() != inner) {
            ++it;
            continue;
          }
          const std::size_t bytes = node_bytes(it->second);
          if (total + bytes <= keep_cap_) {
            total += bytes;
            (from_held ? retained_bytes_ : kept_bytes_) += bytes;
            pinned_.insert(it->first);
            (from_held ? nodes_ : kept_).insert_or_assign(it->first, std::move(it->second));
          } else if (from_held) {
            leaving.insert_or_assign(it->first, std::move(it->second));
          }
          it = from.erase(it);
        }
      };
      take(held, true, true);
      take(before, true, false);
      std::unordered_map<NodeId, StoredNode<N>> again;
      for (const NodeId id : pinned) {
        if (auto node = held.extract(id)) again.insert(std::move(node));
      }
      take(again, false, true);
      take(before, false, false);
      take(held, false, true);
      return leaving;
    }
  }
};

}  // namespace tolvane::idx
