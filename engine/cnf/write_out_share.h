// The share of a statement's budget that the writes it defers may hold before they are written
// out in the middle of it (the view groups it keeps, its index writers): the shipping share,
// unless a test caps it for a scope, so that statements of a few records write out many times
// and every turn of the write-out is cheap to reach.
#pragma once

#include <cstdint>

namespace tolvane::cnf {

// `share`, or the cap a test set when it is smaller.
std::uint64_t write_out_share(std::uint64_t share);
// Called at each write-out made because the share was passed: counted while a cap is set.
void count_write_out();

// For tests only: caps every write-out share at `bytes` while it lives, and counts the write-outs
// made since. One at a time; the shipping shares come back when it ends.
class ScopedWriteOutShareForTests {
 public:
  explicit ScopedWriteOutShareForTests(std::uint64_t bytes);
  ~ScopedWriteOutShareForTests();
  ScopedWriteOutShareForTests(const ScopedWriteOutShareForTests&) = delete;
  ScopedWriteOutShareForTests& operator=(const ScopedWriteOutShareForTests&) = delete;

  // The write-outs made since it was set.
  std::uint64_t write_outs() const;
};

}  // namespace tolvane::cnf
