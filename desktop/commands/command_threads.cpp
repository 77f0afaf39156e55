#include "desktop/commands/command_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tolvane::desktop::commands {

struct CommandThreads::State {
  std::mutex mu;
  std::condition_variable work_ready;
  std::condition_variable all_ended;
  std::deque<Work> queue;
  std::size_t alive = 0;
  std::size_t idle = 0;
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

void serve(const std::shared_ptr<State>& s) {
  std::unique_lock lk(s->mu);
  for (;;) {
    if (s->queue.empty()) {
      if (s->closing || s->idle >= CommandThreads::kKeptIdle) break;
      ++s->idle;
      s->work_ready.wait(lk, [&] { return !s->queue.empty() || s->closing; });
      --s->idle;
      continue;
    }
    CommandThreads::Work work = std::move(s->queue.front());
    s->queue.pop_front();
    lk.unlock();
    run_guarded(work);
    work = nullptr;  // the captures go before the thread takes more work
    lk.lock();
  }
  if (--s->alive == 0) s->all_ended.notify_all();
}

}  // namespace

CommandThreads::CommandThreads() : state_(std::make_shared<State>()) {}

CommandThreads::~CommandThreads() {
  std::unique_lock lk(state_->mu);
  state_->closing = true;
  state_->work_ready.notify_all();
  state_->all_ended.wait(lk, [&] { return state_->alive == 0; });
}

void CommandThreads::run(Work work) {
  std::unique_lock lk(state_->mu);
  state_->queue.push_back(std::move(work));
  // A waiting thread not yet claimed by earlier queued work takes it.
  if (state_->idle >= state_->queue.size()) {
    lk.unlock();
    state_->work_ready.notify_one();
    return;
  }
  ++state_->alive;
  lk.unlock();
  try {
    std::thread([s = state_] { serve(s); }).detach();
    return;
  } catch (const std::system_error&) {
  }
  // No thread could be started: a running thread takes the work when it is done. With none
  // running nor being started, nothing queued would ever run: it goes unrun (its captures answer
  // for it), outside the lock.
  lk.lock();
  if (--state_->alive > 0) return;
  std::deque<Work> unrun = std::move(state_->queue);
  state_->queue.clear();
  lk.unlock();
}

std::size_t CommandThreads::threads() const {
  std::lock_guard g(state_->mu);
  return state_->alive;
}

}  // namespace tolvane::desktop::commands
