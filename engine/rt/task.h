// Task: a body run on a thread of its own (the router, the two maintenance loops, the detached
// helpers: notification flush and discard, live-query kill, export).
//
// `spawn` starts the body and returns its handle; `join` waits for the body to end. Releasing the
// handle without joining detaches the task: it keeps running and its outcome is dropped when it
// ends. `spawn_detached` starts a body nobody joins.
//
// The body owns what it captured. When it ends, normally or by an exception, its captures are
// released on the task's thread before a joiner is woken, so a joiner sees every release done
// (channel ends closed, shared handles given back). An exception that escapes the body is caught
// there and becomes the join's TaskFailure; it never ends the process. If the thread cannot be
// started, the body is released without running and the handle reports "failed to spawn thread".
//
// Threads: spawn from any thread; a handle is used by one thread at a time.
#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tolvane::rt {

// An abnormal end of a task or of a CPU task, with its text.
struct TaskFailure {
  std::string text;
  friend bool operator==(const TaskFailure&, const TaskFailure&) = default;
};

inline constexpr const char* kSpawnFailedText = "failed to spawn thread";
inline constexpr const char* kAbnormalEndText = "task ended abnormally";

namespace detail {

struct TaskState {
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  std::optional<TaskFailure> failure;
};

// Runs `body` on a new detached thread and records its end in `state`; on a failure to start the
// thread, releases `body` and records the failure at once.
void start_task(std::shared_ptr<TaskState> state, std::move_only_function<void()> body);

// Runs `f`, turning an escaping exception into a TaskFailure.
template <class F>
std::optional<TaskFailure> run_guarded(F& f) noexcept {
  try {
    f();
    return std::nullopt;
  } catch (const std::exception& e) {
    return TaskFailure{e.what()};
  } catch (...) {
    return TaskFailure{kAbnormalEndText};
  }
}

}  // namespace detail

class Task {
 public:
  Task() = default;  // empty handle
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  ~Task() = default;  // releasing the handle detaches the task

  // Waits for the body to end; its TaskFailure when it ended by an exception (or never started).
  std::expected<void, TaskFailure> join();
  bool is_finished() const;
  void detach() { state_.reset(); }
  bool valid() const { return state_ != nullptr; }

 private:
  template <class F>
  friend Task spawn(F&& body);
  explicit Task(std::shared_ptr<detail::TaskState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TaskState> state_;
};

template <class F>
Task spawn(F&& body) {
  auto state = std::make_shared<detail::TaskState>();
  detail::start_task(state, std::move_only_function<void()>(std::forward<F>(body)));
  return Task(std::move(state));
}

template <class F>
void spawn_detached(F&& body) {
  spawn(std::forward<F>(body)).detach();
}

}  // namespace tolvane::rt
