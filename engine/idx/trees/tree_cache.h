// TreeCache: the node cache of one index tree at one generation, shared by the tree stores of
// every transaction over that tree and generation. A cache is a handle: copies share the
// container and the key base. It is filled only by get_node, with nodes loaded from the key-value
// store, so nodes changed by a write transaction never enter it.
//
// Two kinds, chosen by the index's cache parameter for the tree:
// - Bounded (parameter above 0): at most about `capacity` nodes, least recently used dropped
//   first. A missing id gets a placeholder: its first caller loads it while the other callers of
//   that id wait; a failed or abandoned load withdraws the placeholder and wakes them, and one of
//   them loads in turn. No lock is held across a load.
// - Unbounded (parameter 0): every loaded node is kept, in a map behind a read/write lock; the
//   exclusive lock is held across the load of a missing node.
// Thread-safe; the last handle frees the nodes it still holds (holders keep theirs).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "engine/err/result.h"
#include "engine/idx/trees/decoded_nodes.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/idx/trees/tree_node_load.h"
#include "engine/key/index_key_names.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {

enum class TreeCacheKind : std::uint8_t { Bounded, Unbounded };

template <class N>
class TreeCache {
 public:
  // `size` 0 makes an Unbounded cache, any other size a Bounded cache of that many nodes.
  // `decoded`, when given, is the tree's DecodedNodes, which every load goes through.
  TreeCache(std::uint64_t generation, key::TreeNodeProvider node_keys, std::uint32_t size,
            std::shared_ptr<DecodedNodes<N>> decoded = nullptr)
      : generation_(generation), node_keys_(std::move(node_keys)), decoded_(std::move(decoded)) {
    if (size == 0) {
      unbounded_ = std::make_shared<Unbounded>();
    } else {
      bounded_ = std::make_shared<Bounded>();
      bounded_->capacity = size;
    }
  }

  std::uint64_t generation() const { return generation_; }
  TreeCacheKind kind() const { return bounded_ ? TreeCacheKind::Bounded : TreeCacheKind::Unbounded; }
  const key::TreeNodeProvider& node_keys() const { return node_keys_; }
  // Whether two handles share one container.
  bool shares(const TreeCache& other) const { return bounded_ == other.bounded_ && unbounded_ == other.unbounded_; }

  // Nodes held now (placeholders not counted).
  std::size_t len() const {
    if (bounded_) {
      const std::lock_guard lock(bounded_->mutex);
      return bounded_->order.size();
    }
    const std::shared_lock lock(unbounded_->mutex);
    return unbounded_->nodes.size();
  }

  // The cached node with this id, loaded through `tx` when missing. A failed load caches nothing.
  Result<SharedNode<N>> get_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    return bounded_ ? bounded_get(tx, id) : unbounded_get(tx, id);
  }

  // A new, empty cache of this one's kind and capacity at `generation`, over the same decoded nodes,
  // shared with no other handle: for a writer that wrote nodes into its transaction, whose next
  // loads must come from there and not from a cache other transactions fill.
  TreeCache emptied(std::uint64_t generation) const {
    return TreeCache(generation, node_keys_, bounded_ ? bounded_->capacity : 0, decoded_);
  }

  // Hands a node this transaction wrote, as `bytes`, to the tree's DecodedNodes (if any): the
  // next transaction that reads those bytes takes it as it is. The cache itself is not changed.
  // The decoded nodes keep a copy of their own, outside the statement's account; the node stays
  // the caller's.
  void remember_written(const StoredNode<N>& node, kvs::ValRef bytes) const {
    if (!decoded_) return;
    decoded_->remember(node.key, bytes, node);
  }

  // A node for a writer to copy and change: the cached one, else one loaded through `tx`, left out
  // of the cache (a writer's nodes never enter it) but handed to the decoded nodes, so that the
  // next writer meeting the same bytes (a path's inner nodes, a sibling it leaves unchanged)
  // decodes nothing. The node is the caller's own.
  Result<StoredNode<N>> writer_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    if (SharedNode<N> cached = cached_node(id)) return StoredNode<N>(*cached);
    if (!decoded_) return load_tree_node<N>(node_keys_, tx, id);
    auto node_key = TRY(key::tree_node_key(node_keys_, id));
    auto val = TRY(tx.get(node_key));
    if (!val) return fail(err::CorruptedIndex{"TreeStore::load"});
    if (SharedNode<N> kept = decoded_->find(node_key, *val)) return StoredNode<N>(*kept);
    const auto size = static_cast<std::uint32_t>(val->size());
    StoredNode<N> node{TRY(N::try_from_val(*val)), id, std::move(node_key), size};
    decoded_->remember(node.key, *val, node);
    return node;
  }

  // The cached node with this id, else one loaded through `tx` and left out of the cache: a walk
  // over every node (the tree's statistics) holds one node at a time, not the whole tree.
  Result<SharedNode<N>> peek_node(kvs::Transaction& tx, NodeId id) const
    requires TreeNodeCodec<N>
  {
    if (SharedNode<N> cached = cached_node(id)) return cached;
    if (decoded_) {
      // Taken from the decoded nodes when there, but never added to them (a walk over every node).
      auto node_key = TRY(key::tree_node_key(node_keys_, id));
      auto val = TRY(tx.get(node_key));
      if (!val) return fail(err::CorruptedIndex{"TreeStore::load"});
      if (SharedNode<N> kept = decoded_->find(node_key, *val)) return kept;
      const auto size = static_cast<std::uint32_t>(val->size());
      auto node = TRY(N::try_from_val(std::move(*val)));
      return std::make_shared<const StoredNode<N>>(StoredNode<N>{std::move(node), id, std::move(node_key), size});
    }
    return std::make_shared<const StoredNode<N>>(TRY(load_tree_node<N>(node_keys_, tx, id)));
  }

 private:
  // The node this cache holds under `id` now, without touching its order; null when it holds none.
  SharedNode<N> cached_node(NodeId id) const {
    if (bounded_) {
      const std::lock_guard lock(bounded_->mutex);
      if (auto found = bounded_->slots.find(id); found != bounded_->slots.end() && found->second.node) {
        return found->second.node;
      }
      return nullptr;
    }
    const std::shared_lock lock(unbounded_->mutex);
    if (auto found = unbounded_->nodes.find(id); found != unbounded_->nodes.end()) return found->second;
    return nullptr;
  }

  struct Unbounded {
    mutable std::shared_mutex mutex;
    std::unordered_map<NodeId, SharedNode<N>> nodes;
  };

  struct Slot {
    SharedNode<N> node;  // null while a caller loads it
    typename std::list<NodeId>::iterator in_order;
  };
  struct Bounded {
    std::uint32_t capacity = 1;
    mutable std::mutex mutex;
    std::condition_variable filled;
    std::unordered_map<NodeId, Slot> slots;
    std::list<NodeId> order;  // loaded ids, most recently used first
  };

  // Withdraws a placeholder that its loader leaves unfilled (failure or unwinding) and wakes the
  // waiters, so that one of them takes the load over.
  struct Placeholder {
    Bounded* cache;
    NodeId id;
    bool done = false;
    ~Placeholder() {
      if (done) return;
      {
        const std::lock_guard lock(cache->mutex);
        cache->slots.erase(id);
      }
      cache->filled.notify_all();
    }
  };

  Result<SharedNode<N>> bounded_get(kvs::Transaction& tx, NodeId id) const {
    Bounded& c = *bounded_;
    {
      std::unique_lock lock(c.mutex);
      for (;;) {
        auto found = c.slots.find(id);
        if (found == c.slots.end()) break;
        if (found->second.node) {
          c.order.splice(c.order.begin(), c.order, found->second.in_order);
          return found->second.node;
        }
        c.filled.wait(lock);
      }
      c.slots.emplace(id, Slot{nullptr, c.order.end()});
    }
    Placeholder placeholder{&c, id};
    auto node = TRY(load_shared_tree_node<N>(node_keys_, tx, id, decoded_.get()));
    {
      const std::lock_guard lock(c.mutex);
      c.order.push_front(id);
      c.slots[id] = Slot{node, c.order.begin()};
      while (c.order.size() > c.capacity) {
        c.slots.erase(c.order.back());
        c.order.pop_back();
      }
      placeholder.done = true;
    }
    c.filled.notify_all();
    return node;
  }

  Result<SharedNode<N>> unbounded_get(kvs::Transaction& tx, NodeId id) const {
    Unbounded& c = *unbounded_;
    {
      const std::shared_lock lock(c.mutex);
      if (auto found = c.nodes.find(id); found != c.nodes.end()) return found->second;
    }
    const std::unique_lock lock(c.mutex);
    if (auto found = c.nodes.find(id); found != c.nodes.end()) return found->second;
    auto node = TRY(load_shared_tree_node<N>(node_keys_, tx, id, decoded_.get()));
    c.nodes.emplace(id, node);
    return node;
  }

  std::uint64_t generation_;
  key::TreeNodeProvider node_keys_;
  std::shared_ptr<Bounded> bounded_;
  std::shared_ptr<Unbounded> unbounded_;
  std::shared_ptr<DecodedNodes<N>> decoded_;
};

}  // namespace tolvane::idx
