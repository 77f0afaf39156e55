/*
 * Exercises the process-wide CPU executor through spawn_cpu_task and the handles it returns. The
 * tests share one runner thread, so several of them park it on a latch to keep later spawns queued
 * while a handle is released or an order is built up. They then lean on submission order: once a
 * later task has completed, the runner has finished with the job before it and destroyed that
 * job's work, so no sleeps are needed.
 */
#include "engine/rt/cpu_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/rt/memory_account.h"

namespace tolvane::rt {
namespace engine_rt_cpu_executor_test {

TEST(CpuExecutor, EachCallerGetsItsOwnResultAndAllWorkRunsOnOneOtherThread) {
  constexpr int kCallers = 4, kEach = 25;
  std::mutex ids_mu;
  std::set<std::thread::id> runners, callers;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int c = 0; c < kCallers; ++c) {
    threads.emplace_back([&, c] {
      {
        std::lock_guard g(ids_mu);
        callers.insert(std::this_thread::get_id());
      }
      std::vector<CpuTask<int>> tasks;
      for (int i = 0; i < kEach; ++i) {
        // Values are distinct across callers: caller 0 expects 0 to 24, caller 3 expects 300 to
        // 324, so a result delivered to the wrong handle shows up as a mismatch.
        tasks.push_back(spawn_cpu_task([&, v = c * 100 + i] {
          std::lock_guard g(ids_mu);
          runners.insert(std::this_thread::get_id());
          return v;
        }));
      }
      for (int i = 0; i < kEach; ++i) {
        // A failed task also counts as wrong, since an expected holding an error never equals an
        // int.
        if (tasks[i].wait() != c * 100 + i) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // Must stop the test on failure, because the next lines dereference begin().
  ASSERT_EQ(runners.size(), 1u);
  EXPECT_EQ(callers.count(*runners.begin()), 0u);
  EXPECT_NE(*runners.begin(), std::this_thread::get_id());
}

TEST(CpuExecutor, TasksRunOneAtATimeInSubmissionOrder) {
  std::latch gate(1);
  // Occupies the runner until the gate opens, so all ten tasks are submitted before the first can
  // start.
  CpuTask<void> blocker = spawn_cpu_task([&] { gate.wait(); });
  std::vector<int> order;  // touched only by the runner, read after every wait
  std::atomic<int> running{0}, most{0};
  std::vector<CpuTask<void>> tasks;
  for (int i = 0; i < 10; ++i) {
    tasks.push_back(spawn_cpu_task([&, i] {
      // Alone, a task sees running become 1; an overlapping one would see 2 and raise most.
      most = std::max(most.load(), ++running);
      order.push_back(i);
      --running;
    }));
  }
  gate.count_down();
  EXPECT_TRUE(blocker.wait().has_value());
  for (auto& t : tasks) EXPECT_TRUE(t.wait().has_value());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(most, 1);
}

TEST(CpuExecutor, FailingTaskFailsOnlyItselfAndTheExecutorLivesOn) {
  struct Case {
    const char* name;
    // A plain function pointer gives the three bodies one type, so a single spawn line serves
    // every row.
    std::string (*work)();
    std::expected<std::string, TaskFailure> want;
  };
  const Case cases[] = {
      {"hashing throws", []() -> std::string { throw std::runtime_error("salt encoding failed"); },
       std::unexpected(TaskFailure{"salt encoding failed"})},
      {"throws a non-exception", []() -> std::string { throw 7; },
       std::unexpected(TaskFailure{kAbnormalEndText})},
      {"returns", []() -> std::string { return "$argon2id$"; }, std::string("$argon2id$")},
  };
  for (const Case& c : cases) {
    CpuTask<std::string> failing = spawn_cpu_task(c.work);
    EXPECT_EQ(failing.wait(), c.want) << c.name;
    // A later task from anyone still runs normally.
    EXPECT_EQ(spawn_cpu_task([] { return 1; }).wait(), 1) << c.name;
  }
}

TEST(CpuExecutor, ReleasedQueuedTaskIsDroppedWithoutRunning) {
  std::latch gate(1);
  CpuTask<void> blocker = spawn_cpu_task([&] { gate.wait(); });
  auto password = std::make_shared<std::string>("secret");
  std::weak_ptr<std::string> watch = password;
  std::atomic<bool> ran{false};
  {
    // The move leaves the closure with the only strong reference, so watch expires exactly when
    // the work is destroyed.
    auto t = spawn_cpu_task([&, password = std::move(password)] {
      ran = true;
      return *password;
    });
  }  // handle released while queued
  CpuTask<int> after = spawn_cpu_task([] { return 2; });
  gate.count_down();
  EXPECT_EQ(after.wait(), 2);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(blocker.wait().has_value());
}

TEST(CpuExecutor, ReleasedRunningTaskRunsToItsEndAndItsResultIsDroppedThere) {
  std::latch started(1), gate(1);
  std::atomic<bool> finished{false};
  std::weak_ptr<int> result_watch;
  std::mutex watch_mu;
  {
    auto t = spawn_cpu_task([&] {
      started.count_down();
      gate.wait();
      auto r = std::make_shared<int>(3);
      {
        std::lock_guard g(watch_mu);
        result_watch = r;
      }
      finished = true;
      return r;
    });
    // Without this wait the handle could be released while the task is still queued, and the work
    // would then never run.
    started.wait();
  }  // handle released while the work runs
  CpuTask<int> next = spawn_cpu_task([] { return 4; });
  gate.count_down();
  EXPECT_EQ(next.wait(), 4);  // runs only after the released task's work ended
  EXPECT_TRUE(finished);
  std::lock_guard g(watch_mu);
  EXPECT_TRUE(result_watch.expired());
}

TEST(CpuExecutor, HandleYieldsItsResultOnce) {
  CpuTask<void> t = spawn_cpu_task([] {});
  EXPECT_TRUE(t.wait().has_value());
  EXPECT_FALSE(t.valid());
  // The first wait dropped the shared state, so this returns an error at once instead of blocking.
  EXPECT_FALSE(t.wait().has_value());
  EXPECT_FALSE(CpuTask<int>().wait().has_value());
}

// The task is made on the spawning thread and released on the runner's: the account open at the
// spawn is credited for it, so a statement handing many tasks over holds no more than one.
TEST(CpuExecutor, WorkReleasedOnTheRunnerIsCreditedToTheAccountThatTookIt) {
  // Otherwise creating the executor could fall inside the measurement.
  spawn_cpu_task([] { return 0; }).wait();  // the runner exists before anything is measured
  MemoryAccount account(std::uint64_t{1} << 30);
  const std::int64_t before = account.held();
  for (int i = 0; i < 2000; ++i) {
    // 300 characters are too long for the string's inline buffer, so each closure owns a heap
    // block allocated here and freed on the runner. Uncredited, 2000 of them would leave over
    // 600,000 bytes charged, far above the 65,536 allowed. The bound is not zero because wait()
    // can return before the runner has released the last job.
    auto task = spawn_cpu_task([text = std::string(300, 'x')] { return std::string(text.size() * 2, 'y').size(); });
    EXPECT_EQ(task.wait().value(), 600u);
  }
  // 2000 tasks of more than 300 bytes each stay charged when nothing is credited back.
  EXPECT_LT(account.held() - before, 64 * 1024);
}

}  // namespace engine_rt_cpu_executor_test
}  // namespace tolvane::rt
