#include "engine/rt/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/rt/channel.h"
#include "engine/rt/sleep.h"

namespace tolvane::rt {
namespace engine_rt_task_test {

using namespace std::chrono_literals;

TEST(Task, JoinReportsHowTheBodyEnded) {
  struct Case {
    const char* name;
    void (*body)();
    std::expected<void, TaskFailure> want;
  };
  const Case cases[] = {
      {"returns", [] {}, {}},
      {"throws a standard exception", [] { throw std::runtime_error("tick failed"); },
       std::unexpected(TaskFailure{"tick failed"})},
      {"throws something else", [] { throw 42; }, std::unexpected(TaskFailure{kAbnormalEndText})},
  };
  for (const Case& c : cases) {
    Task t = spawn(c.body);
    EXPECT_EQ(t.join(), c.want) << c.name;
    EXPECT_TRUE(t.is_finished()) << c.name;
  }
  EXPECT_FALSE(Task().join().has_value());
}

TEST(Task, CapturesAreReleasedBeforeTheJoinReturns) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  Task t = spawn([held = std::move(held)] { throw std::runtime_error("abandoned"); });
  EXPECT_FALSE(t.join().has_value());
  EXPECT_TRUE(watch.expired());
}

TEST(Task, ReleasedHandleDetachesAndTheTaskKeepsRunning) {
  std::latch go(1), done(1);
  std::atomic<bool> ran{false};
  {
    Task t = spawn([&] {
      go.wait();
      ran = true;
      done.count_down();
    });
  }  // handle released while the task waits
  go.count_down();
  done.wait();
  EXPECT_TRUE(ran);

  std::latch detached_done(1);
  spawn_detached([&] { detached_done.count_down(); });
  detached_done.wait();
}

// An export-like helper abandoned mid-way: it owns the only sender of the caller's channel, so
// abandoning it ends the caller's stream after the chunks already sent, with no error item.
TEST(Task, AbandonedHelperClosesTheCallersChannelWithoutAnErrorItem) {
  using Item = std::expected<std::string, std::string>;  // a chunk, or an error item
  auto [tx, rx] = Channel<Item>::bounded(4);
  Cancellation abandon = Cancellation::create();
  Task t = spawn([tx = std::move(tx), abandon] () mutable {
    ASSERT_TRUE(tx.send(Item("-- chunk 1\n")));
    ASSERT_TRUE(tx.send(Item("-- chunk 2\n")));
    // The rest of the export would follow; it is given up here without a word.
    while (sleep_for(1h, abandon) == Status::Ok) {
    }
  });
  using Got = std::expected<Item, Status>;
  EXPECT_EQ(rx.recv(), Got(Item("-- chunk 1\n")));
  EXPECT_EQ(rx.recv(), Got(Item("-- chunk 2\n")));
  abandon.cancel();
  EXPECT_EQ(rx.recv(), std::unexpected(Status::Closed));
  EXPECT_TRUE(t.join().has_value());
}

}  // namespace engine_rt_task_test
}  // namespace tolvane::rt
