/*
 * Exercises sharing, arrival order, withdrawal and unwinding of the lock with real threads. Where
 * the order of the queue matters, a test starts one thread, waits until waiters() counts it, and
 * only then starts the next or acts. Plain variables set by a thread are read after its join,
 * which makes the write visible.
 */
#include "engine/rt/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/eventually.h"

namespace tolvane::rt {
namespace engine_rt_rw_lock_test {

TEST(RwLock, ReadersShareAndAWriterExcludes) {
  RwLock l;
  {
    auto r1 = l.read();
    auto r2 = l.try_read();
    ASSERT_TRUE(r2.has_value());
    EXPECT_EQ(l.readers(), 2u);
    EXPECT_FALSE(l.try_write().has_value());
  }
  {
    auto w = l.try_write();
    ASSERT_TRUE(w.has_value());
    EXPECT_FALSE(l.try_read().has_value());
    EXPECT_FALSE(l.try_write().has_value());
  }
  // Succeeds only if the guards gave back their shares and the failed tries above left nothing
  // queued or counted.
  EXPECT_TRUE(l.try_write().has_value());
}

TEST(RwLock, ReaderArrivingBehindAWaitingWriterQueues) {
  RwLock l;
  auto r1 = l.read();
  bool writer_got_it = false;
  // The guard is a temporary, so the write lock is given back at the end of this statement, before
  // the thread ends.
  std::thread w([&] { writer_got_it = l.write().owns_lock(); });
  test::eventually([&] { return l.waiters() == 1; });
  // Only a reader holds the lock, so another would fit; it is the non-empty queue that turns this
  // one away.
  EXPECT_FALSE(l.try_read().has_value());  // the writer is not starved by new readers
  r1.unlock();
  w.join();
  EXPECT_TRUE(writer_got_it);
}

TEST(RwLock, WithdrawnWriterLetsTheReadersBehindItIn) {
  RwLock l;
  auto r1 = l.read();
  Cancellation c = Cancellation::create();
  Status writer = Status::Ok;
  std::thread w([&] {
    auto g = l.write(c);
    writer = g ? Status::Ok : g.error();
  });
  test::eventually([&] { return l.waiters() == 1; });
  std::atomic<bool> reader_in{false};
  std::thread r2([&] {
    auto g = l.read();
    reader_in = true;
  });
  test::eventually([&] { return l.waiters() == 2; });

  c.cancel();
  w.join();
  EXPECT_EQ(writer, Status::Cancelled);
  // Since r1 is never released here, only the re-examination done by the withdrawing writer can
  // admit this reader. Without it the join would hang.
  r2.join();  // admitted while r1 is still held
  EXPECT_TRUE(reader_in);
  // The second reader's guard ended with its thread, which leaves r1's share alone.
  EXPECT_EQ(l.readers(), 1u);
  EXPECT_EQ(l.waiters(), 0u);
}

TEST(RwLock, WithdrawnReaderDoesNotStrandTheNextWriter) {
  RwLock l;
  auto w1 = l.write();
  Cancellation c = Cancellation::create();
  Status reader = Status::Ok;
  std::thread r([&] {
    auto g = l.read(c);
    reader = g ? Status::Ok : g.error();
  });
  test::eventually([&] { return l.waiters() == 1; });
  bool w2_got_it = false;
  std::thread w2([&] { w2_got_it = l.write().owns_lock(); });
  test::eventually([&] { return l.waiters() == 2; });

  // The reader leaves from the head and w2 moves up, but w1 still excludes it; w2 gets in on the
  // unlock below.
  c.cancel();
  r.join();
  EXPECT_EQ(reader, Status::Cancelled);
  w1.unlock();
  w2.join();
  EXPECT_TRUE(w2_got_it);
}

TEST(RwLock, GuardsAreGivenBackWhenAnExceptionUnwinds) {
  RwLock l;
  try {
    auto r = l.read();
    auto r2 = l.read();
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(l.readers(), 0u);
  try {
    auto w = l.write();
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(l.try_write().has_value());
}

TEST(RwLock, NoReaderEverOverlapsAWriter) {
  RwLock l;
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // The offset t staggers the writes: thread 0 writes at i = 0, 3, 6 and thread 1 at i = 2,
        // 5, 8, so reads and writes from different threads mix.
        if ((i + t) % 3 == 0) {
          auto g = l.write();
          // fetch_add returns the earlier count, so nonzero means another writer is inside. Each
          // side raises its own counter before reading the other's, so if a reader and a writer
          // are both inside at their checks, at least one of them sees it.
          if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
          writers.fetch_sub(1);
        } else {
          auto g = l.read();
          readers.fetch_add(1);
          if (writers.load() != 0) overlap = true;
          readers.fetch_sub(1);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
}

}  // namespace engine_rt_rw_lock_test
}  // namespace tolvane::rt
