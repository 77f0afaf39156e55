// PendingWrites: what a writable transaction has written and not yet committed, one version per
// key: the last value it set, or that it deleted the key. A rewrite replaces the version before
// it, so a transaction that writes one key a thousand times holds one value, not a thousand.
//
// The transaction's reads look here first and fall through to its snapshot for a key it has not
// written; its scans merge these entries over the snapshot's. At commit the
// entries go to the store in key order, in one library transaction whose conflict check covers
// every key written.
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

  // The entries of keys in [begin, end), in key order.
  const_iterator lower_bound(KeyRef key) const { return map_.lower_bound(key); }
  const_iterator end() const { return map_.end(); }
  const_iterator begin() const { return map_.begin(); }

  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }
  // The bytes of the keys and values held, without the map's own bookkeeping.
  std::size_t payload_bytes() const { return payload_bytes_; }
  void clear();

 private:
  void put_version(KeyRef key, Version version);

  Map map_;
  std::size_t payload_bytes_ = 0;
};

}  // namespace tolvane::kvs::rocksdb
