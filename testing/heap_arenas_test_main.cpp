// The allocator's heaps of a process that runs the engine: once a datastore has opened, sessions
// on threads of their own (nine, all alive at once) and the store's threads share the capped heaps
// instead of each taking one of its own, and memory freed at the heap's top stays for the next
// statement, up to its bound, until the heap is asked to give it back. A program of its own, so
// that no earlier test's threads have taken heaps first. The sanitizer tree's allocator has no
// such heaps: there it is skipped.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/iam/session.h"
#include "engine/rt/heap_policy.h"
#include "testing/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_OWN_ALLOCATOR 1
#endif
#endif

namespace tolvane {
namespace {

// How many heaps the allocator has made, as its report lists them.
std::size_t heaps() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return 0;
  (void)malloc_info(0, out);
  std::fclose(out);
  std::size_t n = 0;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++n) {
    rest.remove_prefix(rest.find("<heap nr=") + 1);
  }
  std::free(text);
  return n;
}

// How many of the whole pages between two addresses are in memory (none where nothing is mapped).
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

// Blocks below the mapping threshold, from the heap, touched, freed from the top down: the MiB of
// their pages still resident after the free and after the heap was asked to give memory back.
struct TopFreed {
  std::size_t after_free_mib = 0;
  std::size_t after_give_back_mib = 0;
};
TopFreed free_at_top(std::size_t mib) {
  constexpr std::size_t kBlock = 64 * 1024;
  // Reserved first, so that no block of the list lies above the blocks and holds the top in place.
  std::vector<void*> blocks;
  blocks.reserve(mib * 16);
  for (std::size_t i = 0; i < mib * 16; ++i) {
    blocks.push_back(std::malloc(kBlock));
    if (blocks.back() == nullptr) return {};
    std::memset(blocks.back(), 1, kBlock);
  }
  std::uintptr_t from = UINTPTR_MAX;
  std::uintptr_t to = 0;
  for (void* b : blocks) {
    from = std::min(from, reinterpret_cast<std::uintptr_t>(b));
    to = std::max(to, reinterpret_cast<std::uintptr_t>(b) + kBlock);
  }
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) std::free(*b);
  const auto page_mib = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  TopFreed out;
  out.after_free_mib = resident_pages(from, to) * page_mib >> 20;
  (void)rt::give_back_freed_memory();
  out.after_give_back_mib = resident_pages(from, to) * page_mib >> 20;
  return out;
}

// A statement that frees what it built and builds it again a little larger takes its pages back
// from the heap, not from the kernel a fault at a time: the top freed stays, up to the bound; past
// it the top goes back down to the pad; and a give-back (the window's, once a minute) returns it
// whatever the bound.
TEST(HeapTop, FreedTopStaysUpToItsBoundUntilGivenBack) {
#ifdef TOLVANE_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps no heap top";
#else
  const rt::HeapTop wanted = rt::heap_top_settings();
  if (!wanted.trim_threshold || !wanted.top_pad) GTEST_SKIP() << "the environment sets the heap's top itself";
  test::TempDir dir;
  {
    // The open sets the policy; closed again, its threads take nothing from the heap meanwhile.
    auto ds = dbs::Datastore::open("speedb://" + dir.sub("store"));
    ASSERT_TRUE(ds.has_value()) << ds.error().to_string();
  }
  constexpr std::size_t kBound = rt::kKeptHeapTop >> 20;
  constexpr std::size_t kPad = rt::kHeapTopPad >> 20;
  const TopFreed within = free_at_top(kBound * 3 / 4);
  EXPECT_GE(within.after_free_mib, kBound * 3 / 4 - 2);
  EXPECT_LE(within.after_give_back_mib, 2u);
  const TopFreed past = free_at_top(kBound + kBound / 4);
  EXPECT_LE(past.after_free_mib, kBound - kPad);
  EXPECT_LE(past.after_give_back_mib, 2u);
#endif
}

TEST(HeapArenas, SessionsOnTheirOwnThreadsShareTheEnginesHeaps) {
#ifdef TOLVANE_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator keeps no per-thread heaps";
#else
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) GTEST_SKIP() << "the environment caps the heaps itself";
  test::TempDir dir;
  auto ds = dbs::Datastore::open("speedb://" + dir.sub("store"));
  ASSERT_TRUE(ds.has_value()) << ds.error().to_string();
  iam::Session session = iam::session_for_level(iam::Level::Root{}, iam::Role::Owner);
  session.ns = "test";
  session.db = "heaps";
  ASSERT_TRUE((*ds)->execute("DEFINE TABLE note", session, std::nullopt));
  constexpr int kSessions = 9;
  std::barrier all_alive(kSessions);
  std::vector<std::thread> threads;
  std::vector<int> failed(kSessions, 0);
  for (int s = 0; s < kSessions; ++s) {
    threads.emplace_back([&, s] {
      all_alive.arrive_and_wait();  // each takes its first heap while the others hold theirs
      for (int i = 0; i < 200; ++i) {
        const std::string q = "CREATE note:s" + std::to_string(s) + "_" + std::to_string(i) + " SET n = " +
                              std::to_string(i);
        auto out = (*ds)->execute(q, session, std::nullopt);
        failed[s] += !out || out->empty() || !out->front().result;
      }
      all_alive.arrive_and_wait();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int s = 0; s < kSessions; ++s) EXPECT_EQ(failed[s], 0) << s;
  EXPECT_EQ(heaps(), static_cast<std::size_t>(rt::kEngineArenas));
#endif
}

}  // namespace
}  // namespace tolvane
