#include "engine/rt/fifo_mutex.h"

#include <cassert>

namespace tolvane::rt {

FifoMutex::~FifoMutex() {
  assert(state_.load(std::memory_order_relaxed) == kFree && head_ == nullptr && "FifoMutex destroyed while in use");
}

void FifoMutex::Guard::unlock() {
  if (m_ != nullptr) std::exchange(m_, nullptr)->release();
}

FifoMutex::Guard FifoMutex::lock() {
  auto g = lock(Cancellation());
  return std::move(*g);  // an inert cancellation never withdraws the wait
}

std::optional<FifoMutex::Guard> FifoMutex::try_lock() {
  // Free means nobody is queued: taking it overtakes no one.
  std::uint8_t free = kFree;
  if (!state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
    return std::nullopt;
  }
  return Guard(this);
}

std::expected<FifoMutex::Guard, Status> FifoMutex::lock(const Cancellation& cancel) {
  if (auto g = try_lock()) return std::move(*g);
  Waiter w;
  CancelWait wake(cancel, mu_, w.cv);
  std::unique_lock lk(mu_);
  // Marked Contended before queueing, so the holder's release goes through the queue; a release
  // that came first left it Free, and nobody queued can be ahead of us.
  std::uint8_t seen = state_.load(std::memory_order_relaxed);
  for (;;) {
    if (seen == kFree) {
      if (state_.compare_exchange_weak(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        return Guard(this);
      }
    } else if (seen == kHeld) {
      state_.compare_exchange_weak(seen, kContended, std::memory_order_relaxed, std::memory_order_relaxed);
    } else {
      break;  // Contended
    }
  }
  enqueue(&w);
  for (;;) {
    if (w.granted) return Guard(this);  // handed over by release(); already unlinked
    if (Status st = cancel.check(); st != Status::Ok) {
      unlink(&w);
      return std::unexpected(st);
    }
    wake.wait(lk);
  }
}

bool FifoMutex::is_locked() const { return state_.load(std::memory_order_acquire) != kFree; }

std::size_t FifoMutex::waiters() const {
  std::lock_guard g(mu_);
  return waiting_;
}

void FifoMutex::enqueue(Waiter* w) {
  w->prev = tail_;
  if (tail_ != nullptr) tail_->next = w; else head_ = w;
  tail_ = w;
  ++waiting_;
}

void FifoMutex::unlink(Waiter* w) {
  if (w->prev != nullptr) w->prev->next = w->next; else head_ = w->next;
  if (w->next != nullptr) w->next->prev = w->prev; else tail_ = w->prev;
  w->prev = w->next = nullptr;
  --waiting_;
}

void FifoMutex::release() {
  // Held with nobody queued: given back without the queue.
  std::uint8_t held = kHeld;
  if (state_.compare_exchange_strong(held, kFree, std::memory_order_release, std::memory_order_relaxed)) return;
  std::lock_guard g(mu_);
  if (Waiter* w = head_) {
    // Direct hand-over: the lock stays Contended, its new owner is the oldest waiter.
    unlink(w);
    w->granted = true;
    w->cv.notify_one();
  } else {
    // The waiters withdrew (or were all handed the lock before): nobody is queued.
    state_.store(kFree, std::memory_order_release);
  }
}

}  // namespace tolvane::rt
