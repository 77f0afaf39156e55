#include "engine/rt/heap_policy.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace tolvane::rt {
namespace {

// Keeps the compiler from dropping an allocation nobody reads.
void touch(void* p, std::size_t n) {
  std::memset(p, 1, n);
  asm volatile("" : : "r"(p) : "memory");
}

std::size_t mapped_blocks() { return mallinfo2().hblks; }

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

}  // namespace
}  // namespace tolvane::rt
