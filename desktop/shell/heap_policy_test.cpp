#include "engine/rt/heap_policy.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane::rt {
namespace {

// Keeps the compiler from dropping an allocation nobody reads.
void touch(void* p, std::size_t n) {
  std::memset(p, 1, n);
  asm volatile("" : : "r"(p) : "memory");
}

std::size_t mapped_blocks() { return mallinfo2().hblks; }

// How many of the whole pages between two addresses are in memory.
std::size_t resident_pages(std::uintptr_t from, std::uintptr_t to) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  from = (from + page - 1) / page * page;
  to = to / page * page;
  if (to <= from) return 0;
  std::vector<unsigned char> in_core((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in_core.data()) != 0) return 0;
  std::size_t n = 0;
  for (const unsigned char c : in_core) n += c & 1;
  return n;
}

// A large free used to lift the threshold to its size, so the next, smaller large block came
// from the heap and stayed there. With the threshold fixed it is still mapped on its own, and the
// engine's later request for its own policy (the router's, when it opens its store) changes nothing.
TEST(HeapPolicy, LargeBlocksStayMappedAfterALargerFree) {
  ASSERT_TRUE(map_large_blocks());
  retain_freed_memory();
  EXPECT_FALSE(map_large_blocks());
  constexpr std::size_t kLarge = 8 * 1024 * 1024;
  void* large = std::malloc(kLarge);
  ASSERT_NE(large, nullptr);
  touch(large, kLarge);
  std::free(large);

  struct Case {
    std::size_t size;
    bool mapped;
  };
  for (const Case c : {Case{1024 * 1024, true}, Case{kMappedBlockSize, true}, Case{4 * 1024, false}}) {
    const std::size_t before = mapped_blocks();
    void* p = std::malloc(c.size);
    ASSERT_NE(p, nullptr);
    touch(p, c.size);
    EXPECT_EQ(mapped_blocks(), before + (c.mapped ? 1 : 0)) << c.size;
    std::free(p);
    EXPECT_EQ(mapped_blocks(), before) << c.size;
  }
}

// Blocks freed in the middle of the heap, below a block still held, stay resident until the heap
// is asked to give them back; then their pages go.
TEST(HeapPolicy, FreedBlocksInTheMiddleOfTheHeapGoBackWhenAsked) {
  // Small blocks come from the heap under every policy and merge into one free run when freed.
  constexpr std::size_t kBlock = 4 * 1024;
  constexpr std::size_t kCount = 2048;
  std::vector<void*> blocks;
  blocks.reserve(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    blocks.push_back(std::malloc(kBlock));
    ASSERT_NE(blocks.back(), nullptr);
    touch(blocks.back(), kBlock);
  }
  void* held = std::malloc(kBlock);
  ASSERT_NE(held, nullptr);
  touch(held, kBlock);
  // The run spans from the lowest block to the highest; only what lies inside it is counted.
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (void* p : blocks) {
    low = std::min(low, reinterpret_cast<std::uintptr_t>(p));
    high = std::max(high, reinterpret_cast<std::uintptr_t>(p) + kBlock);
  }
  ASSERT_LT(high, reinterpret_cast<std::uintptr_t>(held)) << "the held block lies above the freed ones";
  for (void* p : blocks) std::free(p);
  const std::size_t pages = (high - low) / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

  EXPECT_GT(resident_pages(low, high), pages * 9 / 10);
  EXPECT_TRUE(give_back_freed_memory());
  EXPECT_LT(resident_pages(low, high), pages / 10);
  std::free(held);
}

}  // namespace
}  // namespace tolvane::rt
