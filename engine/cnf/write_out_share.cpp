/*
 * Holds one process-wide cap and one counter in relaxed atomics: the scope object sets and clears
 * the cap, and the other functions read it on each call.
 */
#include "engine/cnf/write_out_share.h"

#include <algorithm>
#include <atomic>

namespace tolvane::cnf {
namespace {

std::atomic<std::uint64_t> cap{0};  // 0: none
std::atomic<std::uint64_t> write_outs_made{0};

}  // namespace

std::uint64_t write_out_share(std::uint64_t share) {
  const std::uint64_t c = cap.load(std::memory_order_relaxed);
  return c == 0 ? share : std::min(share, c);
}

void count_write_out() {
  if (cap.load(std::memory_order_relaxed) != 0) write_outs_made.fetch_add(1, std::memory_order_relaxed);
}

ScopedWriteOutShareForTests::ScopedWriteOutShareForTests(std::uint64_t bytes) {
  write_outs_made.store(0, std::memory_order_relaxed);
  // Zero stands for no cap, so a request for 0 bytes becomes a cap of 1 instead of switching the
  // cap off.
  cap.store(std::max<std::uint64_t>(bytes, 1), std::memory_order_relaxed);
}

ScopedWriteOutShareForTests::~ScopedWriteOutShareForTests() { cap.store(0, std::memory_order_relaxed); }

std::uint64_t ScopedWriteOutShareForTests::write_outs() const { return write_outs_made.load(std::memory_order_relaxed); }

}  // namespace tolvane::cnf
