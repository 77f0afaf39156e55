#include "engine/kvs/rocksdb/pending_writes.h"

#include <algorithm>
#include <utility>

namespace tolvane::kvs::rocksdb {

bool PendingWrites::KeyLess::operator()(KeyRef a, KeyRef b) const {
  return std::ranges::lexicographical_compare(a, b);
}

const PendingWrites::Version* PendingWrites::find(KeyRef key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

void PendingWrites::set(KeyRef key, ValRef val) { put_version(key, Val(val.begin(), val.end())); }

void PendingWrites::remove(KeyRef key) { put_version(key, std::nullopt); }

void PendingWrites::put_version(KeyRef key, Version version) {
  const std::size_t added = version ? version->size() : 0;
  const auto it = map_.lower_bound(key);
  if (it != map_.end() && std::ranges::equal(it->first, key)) {
    // The version before goes; the move cannot fail.
    payload_bytes_ = payload_bytes_ - (it->second ? it->second->size() : 0) + added;
    it->second = std::move(version);
    return;
  }
  // The node is made whole before it is linked in: a failed allocation leaves the map as it was.
  map_.emplace_hint(it, Key(key.begin(), key.end()), std::move(version));
  payload_bytes_ += key.size() + added;
}

void PendingWrites::clear() {
  map_.clear();
  payload_bytes_ = 0;
}

}  // namespace tolvane::kvs::rocksdb
