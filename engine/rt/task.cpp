#include "engine/rt/task.h"

#include <system_error>
#include <thread>

namespace tolvane::rt {

namespace detail {

void start_task(std::shared_ptr<TaskState> state, std::move_only_function<void()> body) {
  auto run = [state, body = std::move(body)]() mutable {
    std::optional<TaskFailure> failure = run_guarded(body);
    body = nullptr;  // the captures go before anyone learns of the end
    std::lock_guard g(state->mu);
    state->failure = std::move(failure);
    state->finished = true;
    state->cv.notify_all();
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    // The body has been released either way (with `run` or with the thread's unstarted state).
    std::lock_guard g(state->mu);
    state->failure = TaskFailure{kSpawnFailedText};
    state->finished = true;
  }
}

}  // namespace detail

std::expected<void, TaskFailure> Task::join() {
  if (!state_) return std::unexpected(TaskFailure{"task handle is empty"});
  std::unique_lock lk(state_->mu);
  state_->cv.wait(lk, [&] { return state_->finished; });
  if (state_->failure) return std::unexpected(*state_->failure);
  return {};
}

bool Task::is_finished() const {
  if (!state_) return true;
  std::lock_guard g(state_->mu);
  return state_->finished;
}

}  // namespace tolvane::rt
