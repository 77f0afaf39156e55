// DecodedNodes: the decoded nodes of one index tree kept beside the stored bytes they were decoded
// from (or encoded to), so that a transaction that reads a node whose stored bytes are the same
// takes the decoded node instead of decoding it again. A node is handed out only for bytes equal
// to its own: what a cancelled, failed or concurrent write, a rebuild or a removal left in the
// store never meets a node of other bytes, so nothing needs dropping for the answers to stay
// right. It is what lets a committed write hand the nodes it wrote to the next transaction.
//
// At most `capacity` leaves and as many inner nodes (0: every node), least recently used dropped
// first within each: every write descends through the inner nodes but touches few of the many
// leaves, so leaves passing through must not push out the nodes every path shares (a node type
// that tells no inner node from a leaf keeps one list of `capacity`). Its memory is the
// registry's, not a statement's: taken and released outside the statement's account, so a node is
// kept as a copy of its own (parts shared with the caller's node copied too), and the node handed in stays its caller's (released, and credited,
// where the caller lets go of it). A registry that kept the statement's own node would keep its
// charge too, past its release: a long write that hands many nodes over would hold more and more
// of its budget for nodes that left it. Thread-safe.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/idx/trees/stored_node.h"
#include "engine/key/kv.h"
#include "engine/rt/memory_account.h"

namespace tolvane::idx {

template <class N>
class DecodedNodes {
 public:
  explicit DecodedNodes(std::uint32_t capacity) : capacity_(capacity) {}

  // The node decoded from exactly `bytes` under `key`, if one is kept.
  SharedNode<N> find(kvs::KeyRef key, kvs::ValRef bytes) {
    const rt::OutsideAccount outside;
    const std::string name(key.begin(), key.end());
    const std::lock_guard lock(mutex_);
    auto found = slots_.find(name);
    if (found == slots_.end()) return nullptr;
    const Slot& slot = found->second;
    if (slot.bytes.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), slot.bytes.begin())) return nullptr;
    std::list<std::string>& order = order_of(slot.inner);
    order.splice(order.begin(), order, slot.in_order);
    return slot.node;
  }

  // Keeps a copy of `node` as the decoding of `bytes` under `key`, in place of what the key held.
  void remember(kvs::KeyRef key, kvs::ValRef bytes, const StoredNode<N>& given) {
    const rt::OutsideAccount outside;
    // A node decoded from `bytes` was loaded at their size, whatever the given copy last noted.
    // A node type whose parts are shared (the M-tree's vectors) hands over a copy with parts of
    // its own, taken here outside the account: kept parts of the statement's would stay charged to it.
    std::shared_ptr<StoredNode<N>> sized;
    if constexpr (requires(const N& n) { { n.detached() } -> std::same_as<N>; }) {
      sized = std::make_shared<StoredNode<N>>(StoredNode<N>{given.node.detached(), given.id, given.key, given.size});
    } else {
      sized = std::make_shared<StoredNode<N>>(given);
    }
    sized->size = static_cast<std::uint32_t>(bytes.size());
    SharedNode<N> node = std::move(sized);
    std::string name(key.begin(), key.end());
    kvs::Val copy(bytes.begin(), bytes.end());
    const bool inner = is_inner(given.node);
    std::list<std::string>& order = order_of(inner);
    const std::lock_guard lock(mutex_);
    if (auto found = slots_.find(name); found != slots_.end()) {
      Slot& slot = found->second;
      slot.bytes = std::move(copy);
      slot.node = std::move(node);
      order.splice(order.begin(), order_of(slot.inner), slot.in_order);
      slot.inner = inner;
    } else {
      order.push_front(name);
      try {
        slots_.emplace(std::move(name), Slot{std::move(copy), std::move(node), order.begin(), inner});
      } catch (...) {
        order.pop_front();
        throw;
      }
    }
    while (capacity_ > 0 && order.size() > capacity_) {
      slots_.erase(order.back());
      order.pop_back();
    }
  }
  void remember(kvs::KeyRef key, kvs::ValRef bytes, const SharedNode<N>& given) { remember(key, bytes, *given); }

  std::size_t len() const {
    const std::lock_guard lock(mutex_);
    return slots_.size();
  }

 private:
  struct Slot {
    kvs::Val bytes;
    SharedNode<N> node;
    std::list<std::string>::iterator in_order;
    bool inner = false;  // in inner_order_, else in order_
  };

  static bool is_inner(const N& node) {
    if constexpr (requires { { node.is_internal() } -> std::convertible_to<bool>; }) {
      return node.is_internal();
    } else {
      return false;
    }
  }
  std::list<std::string>& order_of(bool inner) { return inner ? inner_order_ : order_; }

  std::uint32_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Slot> slots_;
  std::list<std::string> order_;        // leaves' keys, most recently used first
  std::list<std::string> inner_order_;  // inner nodes' keys, the same
};

}  // namespace tolvane::idx
