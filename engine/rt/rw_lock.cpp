/*
 * Grants a lock to many readers or one writer from a reader count, a writer flag and a linked
 * queue, all changed under mu_. An acquisition tries to take the lock directly; failing that, it
 * queues a Waiter that lives on its own stack and blocks. A release updates the count or flag and
 * then admits from the head, so the share is taken on the waiter's behalf and the woken thread
 * only has to return.
 */
#include "engine/rt/rw_lock.h"

#include <cassert>

namespace tolvane::rt {

RwLock::~RwLock() {
  assert(readers_ == 0 && !writer_ && head_ == nullptr && "RwLock destroyed while in use");
}

bool RwLock::fits(bool write) const { return !writer_ && (!write || readers_ == 0); }

void RwLock::take(bool write) {
  if (write) writer_ = true; else ++readers_;
}

bool RwLock::try_acquire(bool write) {
  std::lock_guard g(mu_);
  // Arrival order: nobody passes a queued waiter.
  if (head_ != nullptr || !fits(write)) return false;
  take(write);
  return true;
}

bool RwLock::acquire(bool write, const Cancellation& cancel, Status& why) {
  if (try_acquire(write)) return true;
  Waiter w(write);
  CancelWait wake(cancel, mu_, w.cv);
  std::unique_lock lk(mu_);
  // The holder may have let go between try_acquire's unlock and this lock. Queuing without a
  // second look could leave this thread waiting on a free lock with no release to come.
  if (head_ == nullptr && fits(write)) {
    take(write);
    return true;
  }
  w.prev = tail_;
  if (tail_ != nullptr) tail_->next = &w; else head_ = &w;
  tail_ = &w;
  ++waiting_;
  for (;;) {
    // Tested before the cancellation: an admitted waiter already has its share and is off the
    // queue, so withdrawing it would lose the share and corrupt the links.
    if (w.granted) return true;  // admitted by admit(); already unlinked
    if (Status st = cancel.check(); st != Status::Ok) {
      unlink(&w);
      admit();  // whoever queued behind us may fit now
      why = st;
      return false;
    }
    wake.wait(lk);
  }
}

void RwLock::unlink(Waiter* w) {
  if (w->prev != nullptr) w->prev->next = w->next; else head_ = w->next;
  if (w->next != nullptr) w->next->prev = w->prev; else tail_ = w->prev;
  w->prev = w->next = nullptr;
  --waiting_;
}

void RwLock::admit() {
  // With the lock free and reader, reader, writer, reader queued, two readers enter and the loop
  // stops at the writer; the last reader stays behind it.
  while (head_ != nullptr && fits(head_->write)) {
    Waiter* w = head_;
    unlink(w);
    take(w->write);
    w->granted = true;
    // Notified while mu_ is held, so the waiter cannot return and destroy its cv during the call.
    w->cv.notify_one();
  }
}

void RwLock::release(bool write) {
  std::lock_guard g(mu_);
  if (write) writer_ = false; else --readers_;
  admit();
}

RwLock::ReadGuard RwLock::read() {
  Status why = Status::Ok;
  acquire(false, Cancellation(), why);  // an inert cancellation never withdraws the wait
  return ReadGuard(this);
}

std::expected<RwLock::ReadGuard, Status> RwLock::read(const Cancellation& cancel) {
  Status why = Status::Ok;
  if (!acquire(false, cancel, why)) return std::unexpected(why);
  return ReadGuard(this);
}

std::optional<RwLock::ReadGuard> RwLock::try_read() {
  if (!try_acquire(false)) return std::nullopt;
  return ReadGuard(this);
}

RwLock::WriteGuard RwLock::write() {
  Status why = Status::Ok;
  acquire(true, Cancellation(), why);
  return WriteGuard(this);
}

std::expected<RwLock::WriteGuard, Status> RwLock::write(const Cancellation& cancel) {
  Status why = Status::Ok;
  if (!acquire(true, cancel, why)) return std::unexpected(why);
  return WriteGuard(this);
}

std::optional<RwLock::WriteGuard> RwLock::try_write() {
  if (!try_acquire(true)) return std::nullopt;
  return WriteGuard(this);
}

std::size_t RwLock::readers() const {
  std::lock_guard g(mu_);
  return readers_;
}

std::size_t RwLock::waiters() const {
  std::lock_guard g(mu_);
  return waiting_;
}

}  // namespace tolvane::rt
