// WriteWatch: the keys of one range that a transaction wrote while the watch was open, past a
// position that moves forward. A scan that read a page of records ahead of its work learns which
// of them were written before their turn (by its own statement, its events, its views, a rebuild)
// without reading any of them again: where nothing wrote them, nothing is noted.
//
//   WriteWatch watch(page_end);
//   tx.watch_writes(watch);       // every write of the transaction passes through note()
//   watch.move_to(record_key);    // writes at or before the record are no longer of interest
//   if (watch.written(later_key)) ...
//   tx.unwatch_writes(watch);
//
// Threads: used under the lock of the transaction it watches, as the transaction is.
#pragma once

#include <utility>
#include <vector>

#include "engine/key/kv.h"

namespace tolvane::kvs {

class WriteWatch {
 public:
  // Notes writes to keys in (position, end); the position starts before every key.
  explicit WriteWatch(Key end) : end_(std::move(end)) {}
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // Keys at or before `position` are forgotten and no longer noted.
  void move_to(KeyRef position);
  // What was noted is forgotten: the caller has read the range again.
  void forget_noted() { written_.clear(); }
  // Whether `key` was written since it came into the watch.
  bool written(KeyRef key) const;
  // Called by the transaction for every key it writes.
  void note(KeyRef key);

 private:
  Key position_;  // empty: before every key
  bool started_ = false;
  Key end_;
  std::vector<Key> written_;  // unordered, few: a write of another record of the range is rare
};

}  // namespace tolvane::kvs
