// HeldWrites: record writes a statement holds back in memory and makes once, when it ends,
// instead of once for every change (a grouped view's group records, which every source record of
// the group changes). Held on the transaction (Transaction::hold_writes), they are written out
// before anything else reads or writes a key of the ranges they cover, before a read-only view of
// the transaction is made and before its commit, so that every read finds them where a read of
// the transaction looks. A cancel lets them go unwritten.
//
// Threads: used under the lock of the transaction that holds it, as the transaction is.
#pragma once

#include <vector>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/fwd.h"

namespace tolvane::kvs {

class HeldWrites {
 public:
  HeldWrites() = default;
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;
  virtual ~HeldWrites() = default;

  // The key ranges [begin, end) whose keys the held writes may change.
  struct Range {
    Key begin, end;
  };
  const std::vector<Range>& ranges() const { return ranges_; }

  // Whether `key`, or any key of [begin, end), lies in one of the ranges.
  bool covers(KeyRef key) const;
  bool covers(KeyRef begin, KeyRef end) const;

  // Makes every held write through `tx`, which no longer holds them (the writes it makes meet no
  // held writes). Called by the transaction.
  virtual Result<void> write_out(Transaction& tx) = 0;

 protected:
  std::vector<Range> ranges_;
};

}  // namespace tolvane::kvs
