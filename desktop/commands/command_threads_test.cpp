// The command threads: no work waits for another, work's captures go before it is counted done,
// a throw stops only its own work, and the end runs what was queued and waits for every thread.
#include "desktop/commands/command_threads.h"

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane::desktop::commands {
namespace desktop_commands_command_threads_test {

// Sets its promise when released: tells when a work's captures have gone.
struct ReleaseMark {
  std::shared_ptr<std::promise<void>> gone = std::make_shared<std::promise<void>>();
  ReleaseMark() = default;
  ReleaseMark(ReleaseMark&& o) noexcept = default;
  ~ReleaseMark() {
    if (gone) gone->set_value();
  }
};

TEST(CommandThreads, WorkHeldUpByLaterWorkStillEnds) {
  // More held-up works than kept idle threads: each waits for the one after it, so they end only
  // if every one runs at once on a thread of its own.
  constexpr int kWorks = static_cast<int>(CommandThreads::kKeptIdle) * 2 + 1;
  CommandThreads threads;
  std::vector<std::promise<void>> started(kWorks);
  std::vector<std::future<void>> ends;
  std::vector<std::promise<void>> ended(kWorks);
  for (auto& e : ended) ends.push_back(e.get_future());
  std::vector<std::shared_future<void>> next_started;
  for (auto& s : started) next_started.push_back(s.get_future().share());
  for (int i = 0; i < kWorks; ++i) {
    threads.run([&, i] {
      started[i].set_value();
      if (i + 1 < kWorks) next_started[i + 1].wait();
      ended[i].set_value();
    });
  }
  for (auto& e : ends) e.get();
  EXPECT_GE(threads.threads(), 1u);
}

TEST(CommandThreads, CapturesGoBeforeTheThreadTakesMoreWork) {
  CommandThreads threads;
  for (int round = 0; round < 3; ++round) {
    ReleaseMark mark;
    auto gone = mark.gone->get_future();
    std::promise<void> ran;
    auto ran_f = ran.get_future();
    threads.run([mark = std::move(mark), &ran] { ran.set_value(); });
    ran_f.get();
    gone.get();  // released on the thread, without any later work to push it out
  }
}

TEST(CommandThreads, AThrowEndsOnlyItsOwnWork) {
  CommandThreads threads;
  ReleaseMark mark;
  auto gone = mark.gone->get_future();
  threads.run([mark = std::move(mark)] { throw std::runtime_error("a failing command"); });
  gone.get();
  std::promise<int> later;
  auto later_f = later.get_future();
  threads.run([&] { later.set_value(7); });
  EXPECT_EQ(later_f.get(), 7);
}

TEST(CommandThreads, TheEndRunsQueuedWorkAndWaitsForEveryThread) {
  std::atomic<int> ran{0};
  std::vector<std::future<void>> gone;
  {
    CommandThreads threads;
    for (int i = 0; i < 50; ++i) {
      ReleaseMark mark;
      gone.push_back(mark.gone->get_future());
      threads.run([mark = std::move(mark), &ran] { ran.fetch_add(1); });
    }
  }
  EXPECT_EQ(ran.load(), 50);
  for (auto& g : gone) {
    EXPECT_EQ(g.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }
}

}  // namespace desktop_commands_command_threads_test
}  // namespace tolvane::desktop::commands
