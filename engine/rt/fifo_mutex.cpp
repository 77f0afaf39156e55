#include "engine/rt/fifo_mutex.h"

#include <cassert>

namespace tolvane::rt {

FifoMutex::~FifoMutex() { assert(!locked_ && head_ == nullptr && "FifoMutex destroyed while in use"); }

void FifoMutex::Guard::unlock() {
  if (m_ != nullptr) std::exchange(m_, nullptr)->release();
}

FifoMutex::Guard FifoMutex::lock() {
  auto g = lock(Cancellation());
  return std::move(*g);  // an inert cancellation never withdraws the wait
}

std::optional<FifoMutex::Guard> FifoMutex::try_lock() {
  std::lock_guard g(mu_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(this);
}

std::expected<FifoMutex::Guard, Status> FifoMutex::lock(const Cancellation& cancel) {
  if (auto g = try_lock()) return std::move(*g);
  Waiter w;
  CancelWait wake(cancel, mu_, w.cv);
  std::unique_lock lk(mu_);
  if (!locked_) {  // released while we registered; nobody queued can be ahead of us
    locked_ = true;
    return Guard(this);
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

bool FifoMutex::is_locked() const {
  std::lock_guard g(mu_);
  return locked_;
}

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
  std::lock_guard g(mu_);
  if (Waiter* w = head_) {
    // Direct hand-over: the lock stays marked, its new owner is the oldest waiter.
    unlink(w);
    w->granted = true;
    w->cv.notify_one();
  } else {
    locked_ = false;
  }
}

}  // namespace tolvane::rt
