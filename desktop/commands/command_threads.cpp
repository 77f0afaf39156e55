#include "desktop/commands/command_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane::desktop::commands {

namespace {

// A thread waiting for work; run() hands work to it directly.
struct Waiter {
  std::condition_variable wake;
  CommandThreads::Work work;
  bool handed = false;
};

// Hands `work` (none: the end) to `w`, taken off the waiting list; under the state's lock, so the
// waiter cannot go before it is woken.
void hand(Waiter& w, CommandThreads::Work work) {
  w.work = std::move(work);
  w.handed = true;
  w.wake.notify_one();
}

}  // namespace

struct CommandThreads::State {
  std::mutex mu;
  std::condition_variable all_ended;
  // The waiting threads, the last to wait on top: it takes the next work, with its caches and
  // its share of the heap still warm from the work before.
  std::vector<Waiter*> waiting;
  // Work no thread could be started for, taken by a running thread before it waits.
  std::deque<Work> pending;
  std::size_t alive = 0;
  bool closing = false;
};

namespace {

using State = CommandThreads::State;

void run_guarded(CommandThreads::Work& work) noexcept {
  try {
    work();
  } catch (...) {
    // The work's captures answer for it when they go (a call left unanswered is rejected).
  }
}

void serve(const std::shared_ptr<State>& s, CommandThreads::Work first) {
  Waiter self;
  CommandThreads::Work work = std::move(first);
  for (;;) {
    run_guarded(work);
    work = nullptr;  // the captures go before the thread takes more work
    std::unique_lock lk(s->mu);
    if (!s->pending.empty()) {
      work = std::move(s->pending.front());
      s->pending.pop_front();
      continue;
    }
    if (s->closing || s->waiting.size() >= CommandThreads::kKeptIdle) {
      if (--s->alive == 0) s->all_ended.notify_all();
      return;
    }
    self.handed = false;
    s->waiting.push_back(&self);
    // run() or the end takes this thread off the waiting list before it hands it anything. The
    // thread sleeps: a look before sleeping (as the store's waits take) was measured slower here,
    // the looking thread taking a processor from the caller and the router (bench/README.md).
    self.wake.wait(lk, [&] { return self.handed; });
    if (!self.work) {  // the end
      if (--s->alive == 0) s->all_ended.notify_all();
      return;
    }
    work = std::move(self.work);
    self.work = nullptr;
  }
}

}  // namespace

CommandThreads::CommandThreads() : state_(std::make_shared<State>()) {}

CommandThreads::~CommandThreads() {
  std::unique_lock lk(state_->mu);
  state_->closing = true;
  for (Waiter* w : state_->waiting) hand(*w, nullptr);
  state_->waiting.clear();
  state_->all_ended.wait(lk, [&] { return state_->alive == 0; });
}

void CommandThreads::run(Work work) {
  std::unique_lock lk(state_->mu);
  if (!state_->waiting.empty()) {
    Waiter* w = state_->waiting.back();
    state_->waiting.pop_back();
    hand(*w, std::move(work));
    return;
  }
  ++state_->alive;
  lk.unlock();
  // The work moves into the thread only once it has started; a failed start leaves it here.
  auto started = std::make_shared<std::optional<Work>>(std::move(work));
  try {
    std::thread([s = state_, started] {
      Work first = std::move(**started);
      started->reset();
      serve(s, std::move(first));
    }).detach();
    return;
  } catch (const std::system_error&) {
  }
  // No thread could be started: a running thread takes the work before it waits again. With
  // none running, nothing would ever take it: it goes unrun (its captures answer for it),
  // outside the lock.
  lk.lock();
  --state_->alive;
  if (!state_->waiting.empty()) {  // a thread began to wait meanwhile
    Waiter* w = state_->waiting.back();
    state_->waiting.pop_back();
    hand(*w, std::move(**started));
    return;
  }
  if (state_->alive > 0) {  // every thread is running work: the first to finish takes it
    state_->pending.push_back(std::move(**started));
    return;
  }
  lk.unlock();
  started->reset();
}

std::size_t CommandThreads::threads() const {
  std::lock_guard g(state_->mu);
  return state_->alive;
}

}  // namespace tolvane::desktop::commands
