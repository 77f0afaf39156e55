#include "engine/kvs/cache.h"

#include <utility>

#include "engine/kvs/shared_definition_cache.h"
#include "engine/kvs/transaction.h"
#include "engine/util/random.h"
#include "engine/util/sip_hash.h"

namespace tolvane::kvs {

std::size_t DefinitionCache::KeyHash::operator()(KeyRef key) const {
  return static_cast<std::size_t>(
      util::sip_hash13(k0, k1, std::string_view(reinterpret_cast<const char*>(key.data()), key.size())));
}

namespace {

// Every transaction makes a cache: its keys are drawn from the system once per thread, and the
// first moves on by one for each new cache, so that no two caches hash alike and none pays for a
// system call.
std::pair<std::uint64_t, std::uint64_t> next_hash_key() {
  thread_local std::uint64_t k0 = util::random_u64();
  thread_local const std::uint64_t k1 = util::random_u64();
  return {k0++, k1};
}

}  // namespace

DefinitionCache::DefinitionCache()
    : map_(0, [] {
        const auto [k0, k1] = next_hash_key();
        return KeyHash{k0, k1};
      }()) {}

std::optional<CacheEntry> DefinitionCache::get(KeyRef key) const {
  if (!map_.empty()) {  // the common case early in a transaction: no hashing
    const auto it = map_.find(key);
    if (it != map_.end()) return it->second;
  }
  if (shared_ == nullptr) return std::nullopt;
  std::optional<CacheEntry> hit = shared_->get(generation_, key);
  if (hit) map_.insert_or_assign(Key(key.begin(), key.end()), *hit);
  return hit;
}

void DefinitionCache::set(Key key, CacheEntry entry) {
  if (shared_ != nullptr) shared_->publish(generation_, key, entry);
  map_.insert_or_assign(std::move(key), std::move(entry));
}

std::optional<CacheEntry> DefinitionCache::remove(KeyRef key) {
  shared_ = nullptr;
  if (map_.empty()) return std::nullopt;
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  CacheEntry out = std::move(it->second);
  map_.erase(it);
  return out;
}

void DefinitionCache::clear() {
  shared_ = nullptr;
  map_.clear();
}

std::optional<CacheEntry> tx_cache_get(const DefinitionCache& cache, KeyRef key) { return cache.get(key); }
void tx_cache_set(DefinitionCache& cache, Key key, CacheEntry entry) { cache.set(std::move(key), std::move(entry)); }
std::optional<CacheEntry> tx_cache_remove(DefinitionCache& cache, KeyRef key) { return cache.remove(key); }
void transaction_cache_clear(Transaction& tx) { tx.cache().clear(); }

}  // namespace tolvane::kvs
