// SnapshotRanges: what a transaction has learnt of the key ranges of its snapshot, which never
// changes while the transaction lives. A range is hidden when the snapshot shows the transaction
// none of its keys: the snapshot holds none of them, or the transaction deleted every one it held
// (kvs::Transaction::delete_range); a read or scan inside a hidden range answers from the
// transaction's own writes alone and never asks the store. A range found holding keys is kept
// too, so the store is asked about a range once.
//
// Only the store's own answers and whole-range deletes make a range hidden: nothing is assumed.
// At most kMost ranges are kept; past that nothing more is learnt, and reads go to the store as
// without it. Failure: noting needs memory, and without it nothing is noted.
//
// Threads: guarded by the owning transaction's lock.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/key/kv.h"

namespace tolvane::kvs::rocksdb {

class SnapshotRanges {
 public:
  static constexpr std::size_t kMost = 32;

  // Whether `key`, or every key of [begin, end), lies in a hidden range.
  bool hides(KeyRef key) const;
  bool hides(KeyRef begin, KeyRef end) const;
  // What was learnt of exactly [begin, end): hidden (true), holding keys (false), or nothing.
  std::optional<bool> known(KeyRef begin, KeyRef end) const;
  // Notes what was learnt of [begin, end) (an empty range is not noted).
  void note(KeyRef begin, KeyRef end, bool hidden) noexcept;
  bool empty() const { return ranges_.empty(); }

 private:
  struct Range {
    Key begin;
    Key end;
    bool hidden;
  };
  std::vector<Range> ranges_;
};

}  // namespace tolvane::kvs::rocksdb
