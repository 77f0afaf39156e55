// Channel<T>: the one queue type of the engine, bounded or unbounded, many senders and receivers.
//
//   auto [tx, rx] = Channel<Request>::unbounded();    // route channel
//   auto [tx, rx] = Channel<Reply>::reply();          // one-slot reply channel (bounded(1))
//
// Ownership: the ends share the channel state. Copying an end adds one sender or receiver; a
// moved-from end is empty and counts for nothing. The channel closes when the last end of either
// kind goes:
//   - last sender gone: receivers first take every buffered message, in order, then see Closed;
//     receivers waiting on an empty channel are woken with Closed.
//   - last receiver gone: the buffered messages are released at once (nobody can take them any
//     more, and releasing them closes whatever channels they carry); every send from then on, and
//     every send blocked on a full channel, fails with Closed and hands its message back.
// A send that fails never loses its message: the SendError carries it back to the caller.
//
// Waits: a send on a full bounded channel and a receive on an empty channel block until they can
// complete, the channel closes or the Cancellation fires (Cancelled, TimedOut). An operation that
// can complete at once does so whatever its Cancellation says; a withdrawn wait leaves the channel
// exactly as it found it. Waiters never lose a wake-up to a withdrawn waiter: a receiver or sender
// that is woken always re-checks readiness before it looks at its cancellation.
//
// Watching: a receiver may hand the channel a WakeSignal (watch), raised by every send that
// delivers and by the close of the last sender, so one thread can wait on several channels.
//
// Threads: one end object is used by one thread at a time; distinct copies of an end may be used
// from any threads at once. Messages only move (noexcept) under the channel's lock; they are
// released outside it, so a message may safely own ends of this or any other channel.
//
// Storage: the oldest message sits in a slot inside the channel state; a queue for the messages
// behind it is made only when a second one waits. A reply channel with its one answer, and a
// route channel that is emptied as fast as it is filled, allocate nothing per message.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/rt/cancel.h"
#include "engine/rt/spin_wait.h"
#include "engine/rt/status.h"
#include "engine/rt/wake_signal.h"

namespace tolvane::rt {

// Why a send failed (Closed, Full, Cancelled or TimedOut) and the message it did not deliver.
template <class T>
struct SendError {
  Status status;
  T message;
};

template <class T>
using SendResult = std::expected<void, SendError<T>>;

namespace detail {

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

template <class T>
struct ChannelState {
  // Messages move in and out under the lock; a move that could run arbitrary code there (a copy
  // touching another end of this channel) would deadlock.
  static_assert(std::is_nothrow_move_constructible_v<T>, "channel messages need a noexcept move");

  explicit ChannelState(std::size_t cap) : capacity(cap) {}

  std::mutex mu;
  std::condition_variable readable;  // receivers wait here for a message or the close
  std::condition_variable writable;  // senders of a full bounded channel wait here
  // The messages in order: `first`, then `rest`. `first` is empty only when the channel is, so
  // a message goes into `rest` only behind another. The deque allocates its map and a node even
  // when empty (and a node per message for a large one), hence made on first need, then kept.
  std::optional<T> first;
  std::unique_ptr<std::deque<T>> rest;
  const std::size_t capacity;
  // Counted without the lock: a sender is copied and released on every request, while the
  // receiving thread may hold the lock. Only the last sender's release takes it, to close.
  std::atomic<std::size_t> senders{1};
  std::size_t receivers = 1;
  std::shared_ptr<WakeSignal> watcher;  // raised after each delivery and at the close
  // Written under the lock, read without it by a receiver about to sleep: a message is waiting
  // or no sender is left. Only a hint; the receiver decides under the lock.
  std::atomic<bool> receivable{false};
  // Under the lock: messages dropped for room by send_dropping_oldest since a receiver last asked.
  std::uint64_t dropped = 0;

  // Under the lock.
  bool empty() const { return !first.has_value(); }
  std::size_t size() const { return first ? 1 + (rest ? rest->size() : 0) : 0; }
  void push(T&& msg) {
    if (!first) {
      first.emplace(std::move(msg));
      return;
    }
    if (!rest) rest = std::make_unique<std::deque<T>>();
    rest->push_back(std::move(msg));
  }
  // After the oldest message was moved out of `first`: the next one moves up into the slot.
  void drop_first() {
    first.reset();
    if (rest && !rest->empty()) {
      first.emplace(std::move(rest->front()));
      rest->pop_front();
    }
  }

  bool closed_to_receivers() const { return senders.load(std::memory_order_acquire) == 0; }

  // Under the lock, once a message was queued: the hint goes up at once; the watcher, returned
  // here, and a receiver asleep are told by `announce` after the lock is given back, so the thread
  // they wake does not find it still held.
  std::shared_ptr<WakeSignal> delivered() {
    receivable.store(true, std::memory_order_release);
    return watcher;
  }
  void announce(const std::shared_ptr<WakeSignal>& w) {
    readable.notify_one();
    if (w) w->raise();
  }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;  // empty: every send fails with Closed
  Sender(const Sender& o) : s_(o.s_) {
    // The copied end keeps the count above zero meanwhile: nobody can see the channel close.
    if (s_) s_->senders.fetch_add(1, std::memory_order_relaxed);
  }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(const Sender& o) {
    if (this != &o) *this = Sender(o);
    return *this;
  }
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Delivers `msg`, waiting for room in a full bounded channel.
  SendResult<T> send(T msg, const Cancellation& cancel = {}) {
    if (!s_) return fail(Status::Closed, std::move(msg));
    auto& s = *s_;
    if (s.capacity == detail::kUnbounded) return try_send(std::move(msg));
    std::shared_ptr<WakeSignal> watcher;
    {
      CancelWait wake(cancel, s.mu, s.writable);
      std::unique_lock lk(s.mu);
      for (;;) {
        if (s.receivers == 0) return fail(Status::Closed, std::move(msg));
        if (s.size() < s.capacity) {
          s.push(std::move(msg));
          watcher = s.delivered();
          break;
        }
        if (Status st = cancel.check(); st != Status::Ok) return fail(st, std::move(msg));
        wake.wait(lk);
      }
    }
    s.announce(watcher);
    return {};
  }

  // Delivers `msg` only if that needs no wait: Full when a bounded channel has no room.
  SendResult<T> try_send(T msg) {
    if (!s_) return fail(Status::Closed, std::move(msg));
    auto& s = *s_;
    std::shared_ptr<WakeSignal> watcher;
    {
      std::lock_guard g(s.mu);
      if (s.receivers == 0) return fail(Status::Closed, std::move(msg));
      if (s.size() >= s.capacity) return fail(Status::Full, std::move(msg));
      s.push(std::move(msg));
      watcher = s.delivered();
    }
    s.announce(watcher);
    return {};
  }

  // Delivers `msg` without waiting: in a full bounded channel the oldest message waiting is
  // dropped to make room, and counted for the receivers (Receiver::take_dropped). Closed only.
  SendResult<T> send_dropping_oldest(T msg) {
    if (!s_) return fail(Status::Closed, std::move(msg));
    auto& s = *s_;
    std::shared_ptr<WakeSignal> watcher;
    std::optional<T> dropped;  // released after the lock is given back
    {
      std::lock_guard g(s.mu);
      if (s.receivers == 0) return fail(Status::Closed, std::move(msg));
      if (s.size() >= s.capacity) {
        dropped.emplace(std::move(*s.first));
        s.drop_first();
        ++s.dropped;
      }
      s.push(std::move(msg));
      watcher = s.delivered();
    }
    s.announce(watcher);
    return {};
  }

  // True when no receiver is left (or this end is empty): every send will fail.
  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard g(s_->mu);
    return s_->receivers == 0;
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}

  static SendResult<T> fail(Status st, T&& msg) {
    return std::unexpected(SendError<T>{st, std::move(msg)});
  }

  void release() {
    if (!s_) return;
    if (s_->senders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // A receiver that saw a sender left under the lock is asleep or still looking by now.
      std::lock_guard g(s_->mu);
      s_->receivable.store(true, std::memory_order_release);
      s_->readable.notify_all();
      if (s_->watcher) s_->watcher->raise();
    }
    s_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;  // empty: every receive answers Closed
  Receiver(const Receiver& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard g(s_->mu);
      ++s_->receivers;
    }
  }
  Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
  Receiver& operator=(const Receiver& o) {
    if (this != &o) *this = Receiver(o);
    return *this;
  }
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Takes the oldest message, waiting while the channel is empty and a sender is left.
  // An empty channel is looked at again for a few microseconds before the thread sleeps.
  std::expected<T, Status> recv(const Cancellation& cancel = {}) {
    if (!s_) return std::unexpected(Status::Closed);
    auto& s = *s_;
    (void)spin_briefly([&s] { return s.receivable.load(std::memory_order_acquire); });
    CancelWait wake(cancel, s.mu, s.readable);
    std::unique_lock lk(s.mu);
    for (;;) {
      if (!s.empty()) return take(s);
      if (s.closed_to_receivers()) return std::unexpected(Status::Closed);
      if (Status st = cancel.check(); st != Status::Ok) return std::unexpected(st);
      wake.wait(lk);
    }
  }

  // Takes the oldest message if there is one: Empty while senders are left, else Closed.
  std::expected<T, Status> try_recv() {
    if (!s_) return std::unexpected(Status::Closed);
    auto& s = *s_;
    std::lock_guard g(s.mu);
    if (!s.empty()) return take(s);
    return std::unexpected(s.closed_to_receivers() ? Status::Closed : Status::Empty);
  }

  // Read without the lock: true when a message may be waiting or no sender may be left (and for
  // an empty end). Only a hint for a waiter's looks; recv and try_recv decide under the lock.
  bool maybe_ready() const { return !s_ || s_->receivable.load(std::memory_order_acquire); }

  // True when no sender is left (or this end is empty); buffered messages may still be taken.
  bool is_closed() const {
    if (!s_) return true;
    return s_->closed_to_receivers();
  }

  // From now on every delivery and the close raise `signal` (replacing an earlier one); raised at
  // once when a message is already waiting or the channel is already closed. An empty end raises
  // it at once too: it answers Closed.
  void watch(std::shared_ptr<WakeSignal> signal) {
    if (!s_) {
      signal->raise();
      return;
    }
    std::lock_guard g(s_->mu);
    s_->watcher = std::move(signal);
    if (!s_->empty() || s_->closed_to_receivers()) s_->watcher->raise();
  }
  std::size_t size() const {
    if (!s_) return 0;
    std::lock_guard g(s_->mu);
    return s_->size();
  }
  // How many messages send_dropping_oldest dropped since the last call of any receiver.
  std::uint64_t take_dropped() {
    if (!s_) return 0;
    std::lock_guard g(s_->mu);
    return std::exchange(s_->dropped, 0);
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}

  static std::expected<T, Status> take(detail::ChannelState<T>& s) {
    std::expected<T, Status> v(std::in_place, std::move(*s.first));
    s.drop_first();
    if (s.empty() && !s.closed_to_receivers()) s.receivable.store(false, std::memory_order_relaxed);
    if (s.capacity != detail::kUnbounded) s.writable.notify_one();
    return v;
  }

  void release() {
    if (!s_) return;
    // Released below, after the lock is given back.
    std::optional<T> orphaned_first;
    std::unique_ptr<std::deque<T>> orphaned_rest;
    {
      std::lock_guard g(s_->mu);
      if (--s_->receivers == 0) {
        orphaned_first.swap(s_->first);
        orphaned_rest.swap(s_->rest);
        s_->writable.notify_all();
      }
    }
    s_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;

  // A channel holding at most `capacity` messages; a capacity of 0 is taken as 1.
  static Channel bounded(std::size_t capacity) {
    if (capacity == 0) capacity = 1;
    if (capacity == detail::kUnbounded) --capacity;
    return make(capacity);
  }
  static Channel unbounded() { return make(detail::kUnbounded); }
  // A one-slot channel for the single answer to one request.
  static Channel reply() { return bounded(1); }

 private:
  static Channel make(std::size_t capacity) {
    auto s = std::make_shared<detail::ChannelState<T>>(capacity);
    return Channel{Sender<T>(s), Receiver<T>(s)};
  }
};

}  // namespace tolvane::rt
