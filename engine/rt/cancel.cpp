#include "engine/rt/cancel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace tolvane::rt {

namespace {
using Rep = TimePoint::rep;
constexpr Rep kNoDeadline = std::numeric_limits<Rep>::max();
}  // namespace

struct Cancellation::State {
  explicit State(std::shared_ptr<State> p) : parent(std::move(p)) {}

  const std::shared_ptr<State> parent;
  std::atomic<bool> cancelled{false};
  std::atomic<Rep> deadline{kNoDeadline};
  // Waits registered on this level or below; guarded by `mu`. The list lock is never held while
  // a waiter's own mutex is held by the waiter, so notifying under it cannot deadlock.
  std::mutex mu;
  std::vector<const CancelWait*> waits;

  void notify_waits() {
    std::lock_guard g(mu);
    for (const CancelWait* w : waits) w->notify();
  }
};

Cancellation Cancellation::create() { return Cancellation(std::make_shared<State>(nullptr)); }

Cancellation Cancellation::child() const { return Cancellation(std::make_shared<State>(state_)); }

void Cancellation::cancel() const {
  if (!state_) return;
  state_->cancelled.store(true, std::memory_order_release);
  state_->notify_waits();
}

void Cancellation::set_deadline(TimePoint at) const {
  if (!state_) return;
  Rep want = at.time_since_epoch().count();
  // The maximum representable instant doubles as "no deadline"; one tick earlier means the same.
  if (want == kNoDeadline) --want;
  Rep cur = state_->deadline.load(std::memory_order_acquire);
  while (want < cur &&
         !state_->deadline.compare_exchange_weak(cur, want, std::memory_order_acq_rel)) {
  }
  state_->notify_waits();
}

Status Cancellation::check() const {
  std::optional<Rep> now;  // read the clock only when some level has a deadline
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    const Rep dl = s->deadline.load(std::memory_order_acquire);
    if (dl != kNoDeadline) {
      if (!now) now = SteadyClock::now().time_since_epoch().count();
      if (dl <= *now) return Status::TimedOut;
    }
    if (s->cancelled.load(std::memory_order_acquire)) return Status::Cancelled;
  }
  return Status::Ok;
}

bool Cancellation::is_cancelled() const {
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->cancelled.load(std::memory_order_acquire)) return true;
  }
  return false;
}

std::optional<TimePoint> Cancellation::deadline() const { return deadline_of(state_.get()); }

std::optional<TimePoint> Cancellation::deadline_of(const State* leaf) {
  Rep best = kNoDeadline;
  for (const State* s = leaf; s != nullptr; s = s->parent.get()) {
    best = std::min(best, s->deadline.load(std::memory_order_acquire));
  }
  if (best == kNoDeadline) return std::nullopt;
  return TimePoint(TimePoint::duration(best));
}

CancelWait::CancelWait(const Cancellation& c, std::mutex& m, std::condition_variable& cv)
    : leaf_(c.state_), mutex_(&m), cv_(&cv) {
  for (Cancellation::State* s = leaf_.get(); s != nullptr; s = s->parent.get()) {
    std::lock_guard g(s->mu);
    s->waits.push_back(this);
  }
}

CancelWait::~CancelWait() {
  for (Cancellation::State* s = leaf_.get(); s != nullptr; s = s->parent.get()) {
    std::lock_guard g(s->mu);
    auto it = std::find(s->waits.rbegin(), s->waits.rend(), this);
    if (it != s->waits.rend()) s->waits.erase(std::next(it).base());
  }
}

void CancelWait::notify() const {
  // Taking the waiter's mutex orders this notification after the waiter either tested the flag or
  // started waiting, so the wake-up cannot fall between the two.
  std::lock_guard g(*mutex_);
  cv_->notify_all();
}

void CancelWait::wait(std::unique_lock<std::mutex>& lock) const {
  if (auto dl = Cancellation::deadline_of(leaf_.get())) {
    cv_->wait_until(lock, *dl);
  } else {
    cv_->wait(lock);
  }
}

}  // namespace tolvane::rt
