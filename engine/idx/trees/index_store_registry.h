// IndexStoreRegistry: the registry of the tree caches of full-text and vector indexes. One is made
// with each datastore and shared (std::shared_ptr) by every execution context made from it; a
// context made without a datastore gets a fresh, empty one. The last holder releases the caches.
//
// The registry starts empty; the tree store code opens and registers caches in it.
#pragma once

#include <memory>

namespace tolvane::idx {

class IndexStoreRegistry {
 public:
  IndexStoreRegistry() = default;
  IndexStoreRegistry(const IndexStoreRegistry&) = delete;
  IndexStoreRegistry& operator=(const IndexStoreRegistry&) = delete;
};

using IndexStores = IndexStoreRegistry;

// A new, empty registry, for a context made without a datastore's registry.
inline std::shared_ptr<IndexStores> index_stores_new() { return std::make_shared<IndexStores>(); }

}  // namespace tolvane::idx
