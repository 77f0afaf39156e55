// PendingWrites: what a writable transaction has written and not yet committed, one version per
// key: the last value it set, or that it deleted the key. A rewrite replaces the version before
// it, so a transaction that writes one key a thousand times holds one value, not a thousand.
// Beside them, the ranges it deleted whole (merged where they meet): deleting a range turns the
// versions inside it into deletes and holds the range as its two ends, whatever it covers of the
// snapshot; a key written after that holds its version as any other.
//
// The transaction's reads look here first: a key it has a version of reads as that version, one
// in a deleted range as absent, and any other falls through to its snapshot; its scans merge these
// entries over the snapshot's and pass over the snapshot's keys in deleted ranges. At commit the
// ranges go to the store first, then the entries in key order, in one library transaction whose
// conflict check covers every key written (a range itself is not checked: see delete_prefix_guarded_by
// in kvs/transaction.h).
//
// Failure: every change either happens whole or, when an allocation fails (std::bad_alloc from
// the key's or value's copy or the entry's node), leaves the writes as they were.
#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "engine/key/kv.h"

namespace tolvane::kvs::rocksdb {

class PendingWrites {
 public:
  // Unsigned bytes, the shorter key first on a common start: the store's order.
  struct KeyLess {
    using is_transparent = void;
    bool operator()(KeyRef a, KeyRef b) const;
  };
  // A value set, or nullopt for a key deleted.
  using Version = std::optional<Val>;
  using Map = std::map<Key, Version, KeyLess>;
  using const_iterator = Map::const_iterator;

  // The transaction's version of `key`, or null when it has not written the key.
  const Version* find(KeyRef key) const;
  void set(KeyRef key, ValRef val);
  void remove(KeyRef key);
  // Deletes every key of [begin, end) (an empty range deletes nothing).
  void remove_range(KeyRef begin, KeyRef end);

  // The deleted ranges, begin to end, in key order, none touching another.
  using Ranges = std::map<Key, Key, KeyLess>;
  const Ranges& ranges() const { return ranges_; }
  // The end of the deleted range holding `key`, or null when none holds it.
  const Key* erased_until(KeyRef key) const;

  // The entries of keys in [begin, end), in key order.
  const_iterator lower_bound(KeyRef key) const { return map_.lower_bound(key); }
  const_iterator end() const { return map_.end(); }
  const_iterator begin() const { return map_.begin(); }

  bool empty() const { return map_.empty() && ranges_.empty(); }
  // The keys holding a version.
  std::size_t size() const { return map_.size(); }
  // The bytes of the keys and values held and of the ranges' ends, without the maps' own bookkeeping.
  std::size_t payload_bytes() const { return payload_bytes_; }
  void clear();

 private:
  void put_version(KeyRef key, Version version);

  Map map_;
  Ranges ranges_;
  std::size_t payload_bytes_ = 0;
};

}  // namespace tolvane::kvs::rocksdb
