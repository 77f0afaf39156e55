// IndexStoreRegistry: where the node caches of index trees live between transactions, and the only
// way index code gets a TreeStore. One is made with each datastore and shared (std::shared_ptr)
// by every execution context made from it; a context made without a datastore gets a fresh,
// empty one. The last holder releases the caches (stores still holding one keep it alive).
//
// Three maps, one per node family (terms trees, trie-key trees, M-trees), each behind its own
// lock held only for the work on the map. A tree's entry is filed under the storage key of its
// node 0 and serves one generation of the tree:
//   asked at the filed generation  → the filed cache is shared;
//   asked at a newer generation    → a fresh cache replaces the filed one;
//   asked at an older generation   → a fresh private cache, the entry left as it is.
// Only read transactions file or replace entries: they see committed trees only, while a write
// transaction may ask at a generation it has raised itself and may yet cancel, so it gets a
// private cache unless the filed one serves its generation.
// Beside them each tree has one DecodedNodes, whatever the generation, shared by every cache of
// the tree: the nodes last decoded or written with their bytes, which a load takes only for equal
// bytes (so a write's nodes reach the next transaction, and what a write that did not commit left
// there is never taken). It is dropped with the tree's entry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "engine/err/result.h"
#include "engine/idx/trees/decoded_nodes.h"
#include "engine/idx/trees/tree_cache.h"
#include "engine/idx/trees/tree_store.h"
#include "engine/key/index_key_names.h"
#include "engine/key/kv.h"
#include "engine/sql/ast/index.h"

namespace tolvane::idx {

class IndexStoreRegistry {
 public:
  IndexStoreRegistry() = default;
  IndexStoreRegistry(const IndexStoreRegistry&) = delete;
  IndexStoreRegistry& operator=(const IndexStoreRegistry&) = delete;

  // The cache for `keys` at `generation`, by the rule above; `cache_size` (0: unbounded) counts
  // only when a cache is made.
  template <class N>
  TreeCache<N> cache_for(const key::TreeNodeProvider& keys, std::uint64_t generation, std::uint32_t cache_size,
                         TreeStoreMode mode) {
    auto name = tree_name(keys);
    if (!name) return TreeCache<N>(generation, keys, cache_size);  // a tree without a name is never filed
    Family& family = families_[family_of(keys.kind)];
    const std::lock_guard lock(family.mutex);
    auto decoded = decoded_nodes<N>(family, *name, cache_size);
    auto found = family.caches.find(*name);
    if (found != family.caches.end() && found->second.type == std::type_index(typeid(N))) {
      if (found->second.generation == generation) return *static_cast<const TreeCache<N>*>(found->second.cache.get());
      if (found->second.generation > generation) return TreeCache<N>(generation, keys, cache_size, std::move(decoded));
    }
    TreeCache<N> made(generation, keys, cache_size, std::move(decoded));
    if (mode == TreeStoreMode::Read) {
      family.caches.insert_or_assign(std::move(*name),
                                     Filed{generation, std::type_index(typeid(N)), std::make_shared<TreeCache<N>>(made)});
    }
    return made;
  }

  // A store of the transaction's kind over the tree's cache. Makes no read and no write.
  template <class N>
  TreeStore<N> tree_store(key::TreeNodeProvider keys, std::uint64_t generation, std::uint32_t cache_size,
                          TreeStoreMode mode) {
    auto cache = cache_for<N>(keys, generation, cache_size, mode);
    return TreeStore<N>(std::move(keys), std::move(cache), mode);
  }

  // The same for a use inside `tx`: a writable transaction may read what it has not committed,
  // so it shares a filed cache of its generation but never files one.
  template <class N>
  TreeStore<N> tree_store(key::TreeNodeProvider keys, std::uint64_t generation, std::uint32_t cache_size,
                          TreeStoreMode mode, const kvs::Transaction& tx) {
    auto cache = cache_for<N>(keys, generation, cache_size, tx.is_writable() ? TreeStoreMode::Write : mode);
    return TreeStore<N>(std::move(keys), std::move(cache), mode);
  }

  // Drops the tree's entry, if any; holders of its cache keep it.
  void drop_cache(const key::TreeNodeProvider& keys) {
    auto name = tree_name(keys);
    if (!name) return;
    Family& family = families_[family_of(keys.kind)];
    const std::lock_guard lock(family.mutex);
    family.caches.erase(*name);
    family.decoded.erase(*name);
  }

  // Drops the entries of every tree of an index: four for a full-text index, two for a vector
  // index, none for a plain or unique one.
  void drop_index_stores(const std::shared_ptr<const key::IndexKeyNames>& names, const sql::Index& index) {
    using K = key::TreeNodeKind;
    if (std::holds_alternative<sql::SearchParams>(index)) {
      for (const K kind : {K::DocIds, K::DocLengths, K::Postings, K::Terms}) drop_cache({kind, names});
    } else if (std::holds_alternative<sql::MTreeParams>(index)) {
      for (const K kind : {K::DocIds, K::Vector}) drop_cache({kind, names});
    }
  }

  // Drops every entry whose tree name starts with `prefix`: the trees of a removed namespace,
  // database or table.
  void drop_prefix(kvs::KeyRef prefix) {
    const std::string start(prefix.begin(), prefix.end());
    for (Family& family : families_) {
      const std::lock_guard lock(family.mutex);
      std::erase_if(family.caches, [&](const auto& entry) { return entry.first.starts_with(start); });
      std::erase_if(family.decoded, [&](const auto& entry) { return entry.first.starts_with(start); });
    }
  }

  // REMOVE INDEX: the named index's entries. A missing index (IxNotFound) or a failed read
  // drops nothing.
  Result<void> drop_named_index_stores(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                       std::string_view tb, std::string_view ix);
  // REMOVE TABLE: the entries of every index of the table; a failed listing drops nothing.
  Result<void> drop_table_stores(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb);
  // REMOVE NAMESPACE / REMOVE DATABASE: every entry under the removed names, whatever tables
  // and indexes they held.
  Result<void> drop_namespace_stores(std::string_view ns);
  Result<void> drop_database_stores(std::string_view ns, std::string_view db);

  // Entries filed now, over all three maps.
  std::size_t len() const {
    std::size_t total = 0;
    for (const Family& family : families_) {
      const std::lock_guard lock(family.mutex);
      total += family.caches.size();
    }
    return total;
  }

 private:
  struct Filed {
    std::uint64_t generation = 0;
    std::type_index type;
    std::shared_ptr<const void> cache;  // a TreeCache of `type`
  };
  struct Decoded {
    std::type_index type;
    std::shared_ptr<void> nodes;  // a DecodedNodes of `type`
  };
  struct Family {
    mutable std::mutex mutex;
    std::unordered_map<std::string, Filed> caches;
    std::unordered_map<std::string, Decoded> decoded;  // by tree name, whatever the generation
  };

  // The tree's decoded nodes, made (with the tree's cache size) at its first use. The family's
  // lock is held; an entry of another node type is replaced.
  template <class N>
  static std::shared_ptr<DecodedNodes<N>> decoded_nodes(Family& family, const std::string& name,
                                                        std::uint32_t cache_size) {
    auto found = family.decoded.find(name);
    if (found != family.decoded.end() && found->second.type == std::type_index(typeid(N))) {
      return std::static_pointer_cast<DecodedNodes<N>>(found->second.nodes);
    }
    auto made = std::make_shared<DecodedNodes<N>>(cache_size);
    family.decoded.insert_or_assign(name, Decoded{std::type_index(typeid(N)), made});
    return made;
  }

  static std::size_t family_of(key::TreeNodeKind kind) {
    switch (kind) {
      case key::TreeNodeKind::Terms: return 0;
      case key::TreeNodeKind::Vector: return 2;
      default: return 1;
    }
  }
  // The key of node 0, or nothing for a tree that has no index names.
  static std::optional<std::string> tree_name(const key::TreeNodeProvider& keys) {
    if (keys.kind == key::TreeNodeKind::BareId || !keys.names) return std::nullopt;
    auto node0 = key::tree_node_key(keys, 0);
    if (!node0) return std::nullopt;
    return std::string(node0->begin(), node0->end());
  }

  std::array<Family, 3> families_;
};

using IndexStores = IndexStoreRegistry;

// A new, empty registry, for a context made without a datastore's registry.
inline std::shared_ptr<IndexStores> index_stores_new() { return std::make_shared<IndexStores>(); }

}  // namespace tolvane::idx
