#include "engine/kvs/cache.h"

#include <utility>

#include "engine/kvs/transaction.h"

namespace tolvane::kvs {

std::optional<CacheEntry> DefinitionCache::get(KeyRef key) const {
  if (map_.empty()) return std::nullopt;  // the common case early in a transaction: no hashing
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

void DefinitionCache::set(Key key, CacheEntry entry) { map_.insert_or_assign(std::move(key), std::move(entry)); }

std::optional<CacheEntry> DefinitionCache::remove(KeyRef key) {
  if (map_.empty()) return std::nullopt;
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  CacheEntry out = std::move(it->second);
  map_.erase(it);
  return out;
}

void DefinitionCache::clear() { map_.clear(); }

std::optional<CacheEntry> tx_cache_get(const DefinitionCache& cache, KeyRef key) { return cache.get(key); }
void tx_cache_set(DefinitionCache& cache, Key key, CacheEntry entry) { cache.set(std::move(key), std::move(entry)); }
std::optional<CacheEntry> tx_cache_remove(DefinitionCache& cache, KeyRef key) { return cache.remove(key); }
void transaction_cache_clear(Transaction& tx) { tx.cache().clear(); }

}  // namespace tolvane::kvs
