// Watch channel: one current value with a version counter (the client's connection waiter).
//
//   auto [tx, rx] = Watch<Event>::make(Event::Connected);
//   tx.send(Event::DatabaseSelected);      // stored, version bumped, waiting receivers woken
//   rx.changed(cancel);                    // Ok once a version this receiver has not seen exists
//
// Ownership: one sender (move-only) and any number of receivers (copyable; a copy starts with the
// versions its original has seen). A send stores its value only while at least one receiver exists;
// otherwise the value is handed back. When the sender goes, receivers still see a change they have
// not seen yet, and after that `changed` answers Closed.
//
// Threads: one end object is used by one thread at a time; distinct ends from any threads. Values
// are copied out under the channel's lock, so T should be cheap to copy.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/rt/cancel.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

namespace detail {

template <class T>
struct WatchState {
  explicit WatchState(T v) : value(std::move(v)) {}
  std::mutex mu;
  std::condition_variable changed;
  T value;
  std::uint64_t version = 0;
  bool sender_alive = true;
  std::size_t receivers = 1;
};

}  // namespace detail

template <class T>
class WatchSender {
 public:
  WatchSender() = default;  // empty: every send hands its value back
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~WatchSender() { release(); }

  // Stores `v` as the current value and wakes the receivers; the value back when no receiver is
  // left.
  std::expected<void, T> send(T v) {
    if (!s_) return std::unexpected(std::move(v));
    {
      std::lock_guard g(s_->mu);
      if (s_->receivers == 0) return std::unexpected(std::move(v));
      std::swap(s_->value, v);
      ++s_->version;
      s_->changed.notify_all();
    }
    return {};  // the previous value is released here, after the lock
  }

  // The current value; the sender must not be empty.
  T borrow() const {
    assert(s_ && "borrow on an empty watch sender");
    std::lock_guard g(s_->mu);
    return s_->value;
  }
  bool valid() const { return s_ != nullptr; }
  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard g(s_->mu);
    return s_->receivers == 0;
  }

 private:
  template <class U>
  friend struct Watch;
  explicit WatchSender(std::shared_ptr<detail::WatchState<T>> s) : s_(std::move(s)) {}
  void release() {
    if (!s_) return;
    {
      std::lock_guard g(s_->mu);
      s_->sender_alive = false;
      s_->changed.notify_all();
    }
    s_.reset();
  }
  std::shared_ptr<detail::WatchState<T>> s_;
};

template <class T>
class WatchReceiver {
 public:
  WatchReceiver() = default;  // empty: `changed` answers Closed
  WatchReceiver(const WatchReceiver& o) : s_(o.s_), seen_(o.seen_) {
    if (s_) {
      std::lock_guard g(s_->mu);
      ++s_->receivers;
    }
  }
  WatchReceiver(WatchReceiver&& o) noexcept : s_(std::move(o.s_)), seen_(o.seen_) {}
  WatchReceiver& operator=(const WatchReceiver& o) {
    if (this != &o) *this = WatchReceiver(o);
    return *this;
  }
  WatchReceiver& operator=(WatchReceiver&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
      seen_ = o.seen_;
    }
    return *this;
  }
  ~WatchReceiver() { release(); }

  // The current value, without marking it seen; the receiver must not be empty.
  T borrow() const {
    assert(s_ && "borrow on an empty watch receiver");
    std::lock_guard g(s_->mu);
    return s_->value;
  }
  // The current value, marked seen; the receiver must not be empty.
  T borrow_and_update() {
    assert(s_ && "borrow on an empty watch receiver");
    std::lock_guard g(s_->mu);
    seen_ = s_->version;
    return s_->value;
  }
  // Whether a version this receiver has not seen exists; Closed once the sender is gone and
  // every change has been seen.
  bool valid() const { return s_ != nullptr; }
  std::expected<bool, Status> has_changed() const {
    if (!s_) return std::unexpected(Status::Closed);
    std::lock_guard g(s_->mu);
    if (s_->version != seen_) return true;
    if (!s_->sender_alive) return std::unexpected(Status::Closed);
    return false;
  }
  // Waits for a version this receiver has not seen and marks it seen.
  Status changed(const Cancellation& cancel = {}) {
    if (!s_) return Status::Closed;
    auto& s = *s_;
    CancelWait wake(cancel, s.mu, s.changed);
    std::unique_lock lk(s.mu);
    for (;;) {
      if (s.version != seen_) {
        seen_ = s.version;
        return Status::Ok;
      }
      if (!s.sender_alive) return Status::Closed;
      if (Status st = cancel.check(); st != Status::Ok) return st;
      wake.wait(lk);
    }
  }

 private:
  template <class U>
  friend struct Watch;
  WatchReceiver(std::shared_ptr<detail::WatchState<T>> s, std::uint64_t seen)
      : s_(std::move(s)), seen_(seen) {}
  void release() {
    if (!s_) return;
    {
      std::lock_guard g(s_->mu);
      --s_->receivers;
    }
    s_.reset();
  }
  std::shared_ptr<detail::WatchState<T>> s_;
  std::uint64_t seen_ = 0;
};

template <class T>
struct Watch {
  WatchSender<T> sender;
  WatchReceiver<T> receiver;

  // The initial value counts as seen by the first receiver.
  static Watch make(T initial) {
    auto s = std::make_shared<detail::WatchState<T>>(std::move(initial));
    return Watch{WatchSender<T>(s), WatchReceiver<T>(s, 0)};
  }
};

}  // namespace tolvane::rt
