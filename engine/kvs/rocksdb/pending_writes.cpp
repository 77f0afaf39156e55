#include "engine/kvs/rocksdb/pending_writes.h"

#include <algorithm>
#include <utility>
#include <iterator>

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
  // A statement writes its records mostly in key order, one after another: a key past the last
  // one held goes in after it, without a search from the root.
  if (!map_.empty() && KeyLess{}(std::prev(map_.end())->first, key)) {
    map_.emplace_hint(map_.end(), Key(key.begin(), key.end()), std::move(version));
    payload_bytes_ += key.size() + added;
    return;
  }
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

const Key* PendingWrites::erased_until(KeyRef key) const {
  // The last range beginning at or before the key.
  auto it = ranges_.upper_bound(key);
  if (it == ranges_.begin()) return nullptr;
  --it;
  return KeyLess{}(key, it->second) ? &it->second : nullptr;
}

void PendingWrites::remove_range(KeyRef begin, KeyRef end) {
  const KeyLess less;
  if (!less(begin, end)) return;
  // The ranges it meets: from the last one beginning at or before `begin` (when it reaches
  // `begin`) to the last one beginning at or before `end`. They merge into one.
  auto first = ranges_.upper_bound(begin);
  if (first != ranges_.begin() && !less(std::prev(first)->second, begin)) --first;
  const auto last = ranges_.upper_bound(end);
  KeyRef merged_begin = begin;
  KeyRef merged_end = end;
  if (first != last) {
    if (less(first->first, merged_begin)) merged_begin = first->first;
    if (less(merged_end, std::prev(last)->second)) merged_end = std::prev(last)->second;
  }
  // The merged range's node is made whole first (the only allocation): a failed one leaves every
  // write as it was. The rest moves and releases only.
  Ranges made;
  made.emplace(Key(merged_begin.begin(), merged_begin.end()), Key(merged_end.begin(), merged_end.end()));
  const std::size_t added = made.begin()->first.size() + made.begin()->second.size();
  std::size_t released = 0;
  for (auto it = first; it != last; ++it) released += it->first.size() + it->second.size();
  ranges_.erase(first, last);
  ranges_.insert(made.extract(made.begin()));
  payload_bytes_ = payload_bytes_ - released + added;
  // The versions inside become deletes: each key stays in the commit's conflict check.
  for (auto it = map_.lower_bound(begin); it != map_.end() && less(it->first, end); ++it) {
    if (!it->second) continue;
    payload_bytes_ -= it->second->size();
    it->second.reset();
  }
}

void PendingWrites::clear() {
  ranges_.clear();
  map_.clear();
  payload_bytes_ = 0;
}

}  // namespace tolvane::kvs::rocksdb
