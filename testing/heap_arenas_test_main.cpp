// The allocator's heaps of a process that runs the engine: once a datastore has opened, sessions
// on threads of their own (nine, all alive at once) and the store's threads share the capped heaps
// instead of each taking one of its own. A program of its own, so that no earlier test's threads
// have taken heaps first. The sanitizer tree's allocator has no such heaps: there it is skipped.
#include <malloc.h>

#include <gtest/gtest.h>

#include <barrier>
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
