#include "engine/rt/channel.h"
#include "engine/rt/spin_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/eventually.h"

namespace tolvane::rt {
namespace engine_rt_channel_test {

using namespace std::chrono_literals;
using Got = std::expected<int, Status>;

// What is left of a channel after some of its ends went: the answers of the surviving ends.
struct CloseCase {
  const char* name;
  int senders;           // sender ends made (copies of the first)
  int receivers;         // receiver ends made
  int buffered;          // messages 1..n sent before any end goes
  int drop_senders;      // how many sender ends then go
  int drop_receivers;    // how many receiver ends then go
  std::optional<Status> send_99;  // try_send(99) on a surviving sender: Ok or its failure
  std::vector<Got> recvs;         // try_recv on a surviving receiver, in order
};

TEST(Channel, CloseTable) {
  const CloseCase cases[] = {
      {"last sender gone: buffered messages first, then closed", 1, 1, 2, 1, 0, std::nullopt,
       {1, 2, std::unexpected(Status::Closed), std::unexpected(Status::Closed)}},
      {"last sender gone on an empty channel", 1, 1, 0, 1, 0, std::nullopt,
       {std::unexpected(Status::Closed)}},
      {"one of two senders gone: still open", 2, 1, 1, 1, 0, Status::Ok,
       {1, 99, std::unexpected(Status::Empty)}},
      {"last receiver gone: a send hands its message back", 1, 1, 1, 0, 1, Status::Closed, {}},
      {"one of two receivers gone: still open", 1, 2, 1, 0, 1, Status::Ok,
       {1, 99, std::unexpected(Status::Empty)}},
      {"nothing gone", 1, 1, 0, 0, 0, Status::Ok, {99, std::unexpected(Status::Empty)}},
  };
  for (const CloseCase& c : cases) {
    auto [tx, rx] = Channel<int>::bounded(8);
    std::vector<Sender<int>> senders{tx};
    std::vector<Receiver<int>> receivers{rx};
    tx = Sender<int>();
    rx = Receiver<int>();
    for (int i = 1; i < c.senders; ++i) senders.push_back(senders.front());
    for (int i = 1; i < c.receivers; ++i) receivers.push_back(receivers.front());
    for (int i = 1; i <= c.buffered; ++i) ASSERT_TRUE(senders.front().try_send(i)) << c.name;
    senders.resize(senders.size() - c.drop_senders);
    receivers.resize(receivers.size() - c.drop_receivers);

    if (c.send_99) {
      ASSERT_FALSE(senders.empty()) << c.name;
      auto r = senders.back().send(99);
      if (*c.send_99 == Status::Ok) {
        EXPECT_TRUE(r.has_value()) << c.name;
      } else {
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().status, *c.send_99) << c.name;
        EXPECT_EQ(r.error().message, 99) << c.name;
      }
    }
    for (std::size_t i = 0; i < c.recvs.size(); ++i) {
      ASSERT_FALSE(receivers.empty()) << c.name;
      EXPECT_EQ(receivers.back().try_recv(), c.recvs[i]) << c.name << " #" << i;
    }
  }
}

TEST(Channel, EmptyEndsAreClosed) {
  Sender<std::string> tx;
  Receiver<std::string> rx;
  auto r = tx.send("kept");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::Closed);
  EXPECT_EQ(r.error().message, "kept");
  EXPECT_EQ(rx.recv(), std::unexpected(Status::Closed));
  // A moved-from end is empty and does not keep the channel open.
  auto [a, b] = Channel<int>::unbounded();
  Sender<int> moved = std::move(a);
  moved = Sender<int>();
  EXPECT_EQ(b.recv(), std::unexpected(Status::Closed));
}

TEST(Channel, WaitingReceiverIsWokenWithClosedWhenLastSenderGoes) {
  auto [tx, rx] = Channel<int>::unbounded();
  Got got = 0;
  std::thread t([&, rx = std::move(rx)]() mutable { got = rx.recv(); });
  test::settle();
  tx = Sender<int>();
  t.join();
  EXPECT_EQ(got, std::unexpected(Status::Closed));
}

TEST(Channel, PendingSendGetsItsMessageBackWhenLastReceiverGoes) {
  auto [tx, rx] = Channel<std::string>::bounded(1);
  ASSERT_TRUE(tx.send("first"));
  SendResult<std::string> r;
  std::thread t([&] { r = tx.send("second"); });  // blocks: the channel is full
  test::settle();
  rx = Receiver<std::string>();
  t.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::Closed);
  EXPECT_EQ(r.error().message, "second");
}

TEST(Channel, LastReceiverGoneReleasesBufferedMessagesAtOnce) {
  auto [tx, rx] = Channel<std::shared_ptr<int>>::unbounded();
  auto item = std::make_shared<int>(5);
  std::weak_ptr<int> watch = item;
  ASSERT_TRUE(tx.send(std::move(item)));
  rx = Receiver<std::shared_ptr<int>>();
  EXPECT_TRUE(watch.expired());  // the sender still lives; nobody could take the message any more
}

// A message that owns a sender of its own channel: releasing it takes that channel's lock.
struct SelfMsg {
  Sender<SelfMsg> back;
};

TEST(Channel, BufferedMessageOwningAnEndOfItsOwnChannelIsReleasedOutsideTheLock) {
  auto [tx, rx] = Channel<SelfMsg>::unbounded();
  ASSERT_TRUE(tx.send(SelfMsg{tx}));
  rx = Receiver<SelfMsg>();  // would deadlock if the message were released under the lock
  auto r = tx.try_send(SelfMsg{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::Closed);
}

TEST(Channel, ReplyChannelReleasedWithoutAnAnswerClosesForTheWaiter) {
  auto [reply_tx, reply_rx] = Channel<int>::reply();
  std::thread server([tx = std::move(reply_tx)] { /* gives the request up unanswered */ });
  EXPECT_EQ(reply_rx.recv(), std::unexpected(Status::Closed));
  server.join();
}

TEST(Channel, BoundedChannelRefusesAtCapacityWithoutLosingTheMessage) {
  auto [tx, rx] = Channel<int>::bounded(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  auto r = tx.try_send(3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::Full);
  EXPECT_EQ(r.error().message, 3);
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_TRUE(tx.try_send(3));
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 3);
  // Capacity 0 is taken as 1.
  auto [z_tx, z_rx] = Channel<int>::bounded(0);
  EXPECT_TRUE(z_tx.try_send(1));
  EXPECT_FALSE(z_tx.try_send(2));
}

TEST(Channel, FullSenderWaitsForRoom) {
  auto [tx, rx] = Channel<int>::bounded(1);
  ASSERT_TRUE(tx.send(1));
  SendResult<int> r;
  std::thread t([&] { r = tx.send(2); });
  test::settle();
  EXPECT_EQ(rx.recv(), 1);
  t.join();
  EXPECT_TRUE(r);
  EXPECT_EQ(rx.recv(), 2);
}

TEST(Channel, CancelledReceiverDoesNotStrandTheNext) {
  auto [tx, rx] = Channel<int>::unbounded();
  Receiver<int> rx2 = rx;
  Cancellation c = Cancellation::create();
  Got first = 0, second = 0;
  std::thread t1([&] { first = rx.recv(c); });
  std::thread t2([&] { second = rx2.recv(); });
  test::settle();
  c.cancel();
  t1.join();
  EXPECT_EQ(first, std::unexpected(Status::Cancelled));
  ASSERT_TRUE(tx.send(7));
  t2.join();
  EXPECT_EQ(second, 7);
}

TEST(Channel, CancelledSendHandsItsMessageBackAndLeavesTheChannelAsItWas) {
  auto [tx, rx] = Channel<std::string>::bounded(1);
  ASSERT_TRUE(tx.send("queued"));
  Cancellation c = Cancellation::create();
  SendResult<std::string> r;
  std::thread t([&] { r = tx.send("withdrawn", c); });
  test::settle();
  c.cancel();
  t.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::Cancelled);
  EXPECT_EQ(r.error().message, "withdrawn");
  EXPECT_EQ(rx.size(), 1u);
  EXPECT_EQ(rx.recv(), "queued");
  EXPECT_EQ(rx.try_recv(), std::unexpected(Status::Empty));
}

TEST(Channel, DoneCancellationWithdrawsOnlyWaits) {
  Cancellation expired = Cancellation::create();
  expired.set_deadline(SteadyClock::now() - 1s);
  Cancellation cancelled = Cancellation::create();
  cancelled.cancel();

  auto [tx, rx] = Channel<int>::bounded(1);
  EXPECT_EQ(rx.recv(expired), std::unexpected(Status::TimedOut));
  EXPECT_EQ(rx.recv(cancelled), std::unexpected(Status::Cancelled));
  EXPECT_TRUE(tx.send(1, cancelled));  // room: completes at once
  auto r = tx.send(2, expired);      // full: would wait
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::TimedOut);
  EXPECT_EQ(r.error().message, 2);
  EXPECT_EQ(rx.recv(cancelled), 1);  // a message is there: completes at once
}

TEST(Channel, ManyProducersAndConsumersDeliverEveryMessageOnceInProducerOrder) {
  constexpr int kProducers = 4, kConsumers = 3, kEach = 500;
  auto [tx, rx] = Channel<int>::bounded(4);
  std::vector<std::vector<int>> seen(kConsumers);
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&seen, c, rx = rx]() mutable {
      while (auto v = rx.recv()) seen[c].push_back(*v);
    });
  }
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send(p * kEach + i));
    });
  }
  tx = Sender<int>();
  rx = Receiver<int>();
  for (auto& t : threads) t.join();

  std::vector<int> all;
  for (const auto& s : seen) {
    // Each consumer sees each producer's messages in the order they were sent.
    std::vector<int> last(kProducers, -1);
    for (int v : s) {
      EXPECT_GT(v, last[v / kEach]);
      last[v / kEach] = v;
    }
    all.insert(all.end(), s.begin(), s.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kProducers * kEach));
  for (int i = 0; i < kProducers * kEach; ++i) EXPECT_EQ(all[i], i);
}

// One step on a channel: send a number (and what the send answers), take (what it gives), or let
// the only sender go.
struct SlotStep {
  enum Kind { Send, Take, DropSender } kind;
  int value = 0;             // Send: the message
  Got want = 0;              // Send: Ok as 0, or the failure; Take: the answer of try_recv
  std::size_t size_after = 0;
};

// The oldest message sits in the channel's own slot and later ones queue behind it: the order,
// the sizes and the close are the same wherever a message happens to be kept.
TEST(ChannelSlot, OrderSizeAndCloseAreTheSameInTheSlotAndBehindIt) {
  using S = SlotStep;
  struct Case {
    const char* name;
    std::size_t capacity;  // 0: unbounded
    std::vector<SlotStep> steps;
  };
  const Got empty = std::unexpected(Status::Empty), closed = std::unexpected(Status::Closed),
            full = std::unexpected(Status::Full);
  const Case cases[] = {
      {"first message alone", 0, {{S::Send, 1, 0, 1}, {S::Take, 0, 1, 0}, {S::Take, 0, empty, 0}}},
      {"a second message queued behind the first",
       0,
       {{S::Send, 1, 0, 1}, {S::Send, 2, 0, 2}, {S::Take, 0, 1, 1}, {S::Take, 0, 2, 0}, {S::Take, 0, empty, 0}}},
      {"sends while the slot is refilled from the queue",
       0,
       {{S::Send, 1, 0, 1}, {S::Send, 2, 0, 2}, {S::Send, 3, 0, 3}, {S::Take, 0, 1, 2}, {S::Send, 4, 0, 3},
        {S::Take, 0, 2, 2}, {S::Take, 0, 3, 1}, {S::Send, 5, 0, 2}, {S::Take, 0, 4, 1}, {S::Take, 0, 5, 0},
        {S::Send, 6, 0, 1}, {S::Take, 0, 6, 0}}},
      {"bounded: full with the slot and the queue, room again after a take",
       2,
       {{S::Send, 1, 0, 1}, {S::Send, 2, 0, 2}, {S::Send, 3, full, 2}, {S::Take, 0, 1, 1}, {S::Send, 3, 0, 2},
        {S::Take, 0, 2, 1}, {S::Take, 0, 3, 0}}},
      {"reply channel: one answer, then full", 1,
       {{S::Send, 1, 0, 1}, {S::Send, 2, full, 1}, {S::Take, 0, 1, 0}}},
      {"closed with a message in the slot", 1,
       {{S::Send, 1, 0, 1}, {S::DropSender, 0, 0, 1}, {S::Take, 0, 1, 0}, {S::Take, 0, closed, 0}}},
      {"closed with messages in the slot and behind it",
       0,
       {{S::Send, 1, 0, 1}, {S::Send, 2, 0, 2}, {S::DropSender, 0, 0, 2}, {S::Take, 0, 1, 1}, {S::Take, 0, 2, 0},
        {S::Take, 0, closed, 0}}},
      {"closed empty", 0, {{S::DropSender, 0, 0, 0}, {S::Take, 0, closed, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = c.capacity == 0 ? Channel<int>::unbounded() : Channel<int>::bounded(c.capacity);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const SlotStep& step = c.steps[i];
      switch (step.kind) {
        case S::Send: {
          auto r = tx.try_send(step.value);
          if (step.want.has_value()) {
            EXPECT_TRUE(r.has_value());
          } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().status, step.want.error());
            EXPECT_EQ(r.error().message, step.value);
          }
          break;
        }
        case S::Take:
          EXPECT_EQ(rx.try_recv(), step.want);
          break;
        case S::DropSender:
          tx = Sender<int>();
          break;
      }
      EXPECT_EQ(rx.size(), step.size_after);
      // The lock-free hint agrees with the channel once nothing moves.
      EXPECT_EQ(rx.maybe_ready(), step.size_after > 0 || rx.is_closed()) << "hint";
    }
  }
  EXPECT_TRUE(Receiver<int>().maybe_ready()) << "an empty end answers at once";
}

TEST(ChannelSlot, LastReceiverGoneReleasesTheSlotAndTheQueueBehindIt) {
  auto [tx, rx] = Channel<std::shared_ptr<int>>::unbounded();
  std::vector<std::weak_ptr<int>> watches;
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_shared<int>(i);
    watches.push_back(item);
    ASSERT_TRUE(tx.send(std::move(item)));
  }
  rx = Receiver<std::shared_ptr<int>>();
  for (const auto& w : watches) EXPECT_TRUE(w.expired());
  auto r = tx.try_send(std::make_shared<int>(9));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, Status::Closed);
}

// A receiver asleep on an empty channel is woken by the message that fills the slot; a second
// message sent meanwhile waits behind it.
TEST(ChannelSlot, WaitingReceiverIsWokenWhenTheSlotFills) {
  for (auto make : {+[] { return Channel<int>::unbounded(); }, +[] { return Channel<int>::bounded(2); }}) {
    auto [tx, rx] = make();
    Got got = 0;
    std::thread t([&] { got = rx.recv(); });
    test::settle();  // past the receiver's looks, asleep
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    t.join();
    EXPECT_EQ(got, Got(1));
    EXPECT_EQ(rx.try_recv(), Got(2));
    EXPECT_EQ(rx.try_recv(), Got(std::unexpected(Status::Empty)));
  }
}

// One thread waits on two channels of different message types through one signal.
TEST(ChannelWatch, RaisedByDeliveryAndCloseOfEitherChannel) {
  auto [ints_tx, ints_rx] = Channel<int>::unbounded();
  auto [texts_tx, texts_rx] = Channel<std::string>::bounded(2);
  auto wake = std::make_shared<WakeSignal>();
  ints_rx.watch(wake);
  texts_rx.watch(wake);
  auto quick = Cancellation::create();
  quick.set_deadline(SteadyClock::now() + 20ms);
  EXPECT_EQ(wake->wait(quick), Status::TimedOut) << "nothing delivered yet";

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"unbounded send", [&] { ASSERT_TRUE(ints_tx.send(1)); }},
      {"bounded send", [&] { ASSERT_TRUE(texts_tx.send("a")); }},
      {"bounded try_send", [&] { ASSERT_TRUE(texts_tx.try_send("b")); }},
      {"close of the last sender", [&] { ints_tx = Sender<int>(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::thread other(step.act);
    EXPECT_EQ(wake->wait(), Status::Ok);
    other.join();
  }
  EXPECT_EQ(ints_rx.try_recv(), Got(1));
  EXPECT_EQ(ints_rx.try_recv(), Got(std::unexpected(Status::Closed)));
  EXPECT_EQ(texts_rx.try_recv().value(), "a");
  EXPECT_EQ(texts_rx.try_recv().value(), "b");
}

// A raise before the wait is kept; watching a channel that already holds a message or is closed
// raises at once, so nothing that arrived before the watch is waited for in vain.
TEST(ChannelWatch, NoWakeUpIsLost) {
  auto wake = std::make_shared<WakeSignal>();
  auto quick = Cancellation::create();
  quick.set_deadline(SteadyClock::now() + 20ms);
  {
    auto [tx, rx] = Channel<int>::unbounded();
    ASSERT_TRUE(tx.send(7));
    rx.watch(wake);
    EXPECT_EQ(wake->wait(quick), Status::Ok) << "a message waiting before the watch";
  }
  {
    auto [tx, rx] = Channel<int>::unbounded();
    tx = Sender<int>();
    rx.watch(wake);
    EXPECT_EQ(wake->wait(quick), Status::Ok) << "closed before the watch";
  }
  Receiver<int>().watch(wake);
  EXPECT_EQ(wake->wait(quick), Status::Ok) << "an empty end";
  wake->raise();
  wake->raise();
  EXPECT_EQ(wake->wait(quick), Status::Ok);
  EXPECT_EQ(wake->wait(quick), Status::TimedOut) << "raises before one wait count once";
}

// Raises race the waiter's looks and its sleep: every raise is seen by a wait that ends after it,
// whether the waiter was looking or asleep. A lost one would leave the waiter to its deadline.
TEST(ChannelWatch, RaisesRacingTheWaitersSleepAreNeverLost) {
  constexpr int kRaises = 3000;
  auto wake = std::make_shared<WakeSignal>();
  std::atomic<int> raised{0};
  std::thread raiser([&] {
    for (int i = 1; i <= kRaises; ++i) {
      if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // the waiter sleeps
      raised.store(i, std::memory_order_release);
      wake->raise();
    }
  });
  auto limit = Cancellation::create();
  limit.set_deadline(SteadyClock::now() + 60s);
  int seen = 0;
  while (seen < kRaises) {
    ASSERT_EQ(wake->wait(limit), Status::Ok) << "after raise " << seen;
    seen = raised.load(std::memory_order_acquire);
  }
  raiser.join();
}

// Sender ends are copied and released on many threads at once while the receiver waits: it takes
// every message, and sees the close only once the last copy is gone.
TEST(Channel, SendersCopiedAndReleasedOnManyThreadsCloseOnlyWithTheLast) {
  constexpr int kThreads = 4, kEach = 2000;
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched);
    auto [tx, rx] = Channel<int>::unbounded();
    auto wake = std::make_shared<WakeSignal>();
    if (watched) rx.watch(wake);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([src = tx, t] {
        for (int i = 0; i < kEach; ++i) {
          Sender<int> copy = src;  // as a caller copies the router's sender for each request
          ASSERT_TRUE(copy.send(t * kEach + i));
        }
      });
    }
    tx = Sender<int>();
    int got = 0;
    for (;;) {
      auto m = watched ? rx.try_recv() : rx.recv();
      if (m) {
        ++got;
        continue;
      }
      if (m.error() == Status::Closed) break;
      ASSERT_EQ(m.error(), Status::Empty);
      ASSERT_EQ(wake->wait(), Status::Ok);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(got, kThreads * kEach);
  }
}

// The readiness test is looked at until it holds, and no more; a test that never holds ends the
// spin with false once the look has passed, after looking several times.
TEST(SpinBriefly, LooksAgainUntilReadyAndStopsThere) {
  using std::chrono::microseconds;
  struct Case {
    const char* name;
    microseconds look;
    int ready_at;  // the look (from 1) that first answers true; 0: never
    bool want;
  };
  const Case cases[] = {
      {"ready at once", kSpinBeforeSleep, 1, true},
      {"ready on a later look", kSpinBeforeSleep, 5, true},
      // A look no pause outlasts: a thread preempted for longer than the default look would see
      // it end before the 40th look.
      {"ready after the first pauses", std::chrono::minutes(10), 40, true},
      {"never ready", kSpinBeforeSleep, 0, false},
      {"never ready, a zero look", microseconds{0}, 0, false},
      {"ready on a later look of a long look", microseconds{250}, 5, true},
      {"never ready, a long look", microseconds{250}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int looks = 0;
    const auto start = SteadyClock::now();
    const bool got = spin_briefly(c.look, [&] { return ++looks == c.ready_at; });
    const auto spent = SteadyClock::now() - start;
    EXPECT_EQ(got, c.want);
    if (c.ready_at > 0) {
      EXPECT_EQ(looks, c.ready_at);
    } else {
      EXPECT_GT(looks, 16);
      EXPECT_GE(spent, c.look) << "gave up before the look was over";
    }
  }
  int looks = 0;
  EXPECT_FALSE(spin_briefly([&] { return ++looks == 0; })) << "the default look";
  EXPECT_GT(looks, 16);
}

}  // namespace engine_rt_channel_test
}  // namespace tolvane::rt
