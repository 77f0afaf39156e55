#include "desktop/commands/command_threads.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane::desktop::commands {

struct CommandThreads::State {
  // A thread waiting for work; run() hands work to it directly.
  struct Waiter {
    std::condition_variable wake;
    Work work;
    bool handed = false;
  };

  std::mutex mu;
  std::condition_variable all_ended;
  // The waiting threads, the last to wait on top: it takes the next work, with its caches and
  // its share of the heap still warm from the work before.
  std::vector<Waiter*> waiting;
  std::size_t alive = 0;
  bool closing = false;
};

namespace {

using State = CommandThreads::State;
using Waiter = State::Waiter;

// Hands `work` (none: the end) to `w`, taken off the waiting list; under the state's lock, so the
// waiter cannot go before it is woken.
void hand(Waiter& w, CommandThreads::Work work) {
  w.work = std::move(work);
  w.handed = true;
  w.wake.notify_one();
}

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

CommandThreads::CommandThreads() : state_(std::make_shared<State>()) {
  // A thread waits only while fewer than kKeptIdle do: its place on the list is never allocated.
  state_->waiting.reserve(kKeptIdle);
}

CommandThreads::~CommandThreads() {
  std::unique_lock lk(state_->mu);
  state_->closing = true;
  for (Waiter* w : state_->waiting) hand(*w, nullptr);
  state_->waiting.clear();
  state_->all_ended.wait(lk, [&] { return state_->alive == 0; });
}

void CommandThreads::run(Work work) {
  {
    std::lock_guard g(state_->mu);
    if (!state_->waiting.empty()) {
      Waiter* w = state_->waiting.back();
      state_->waiting.pop_back();
      hand(*w, std::move(work));
      return;
    }
    ++state_->alive;
  }
  try {
    std::thread([s = state_, first = std::move(work)]() mutable { serve(s, std::move(first)); }).detach();
    return;
  } catch (...) {
    // The thread did not start (std::system_error, or no memory for its state): the work went
    // unrun with the unstarted thread's callable, its captures answering for it.
  }
  std::lock_guard g(state_->mu);
  if (--state_->alive == 0) state_->all_ended.notify_all();
}

std::size_t CommandThreads::threads() const {
  std::lock_guard g(state_->mu);
  return state_->alive;
}

}  // namespace tolvane::desktop::commands
