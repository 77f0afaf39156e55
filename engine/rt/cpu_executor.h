// The CPU executor: one process-wide thread for slow, uninterruptible work (password hashing), so
// that the threads serving queries only hand the work over and wait for its handle.
//
//   CpuTask<bool> t = spawn_cpu_task([hash = std::move(hash), pass = std::move(pass)] {
//     return verify(hash, pass);
//   });
//   std::expected<bool, TaskFailure> r = t.wait();
//
// The executor and its thread come into being on the first spawn anywhere in the process (one
// executor however many first calls race) and live until the process ends; the thread is never
// joined. Tasks run one at a time, in submission order, each to its end.
//
// Ownership: the work is moved into the task and owned by the executor while queued or running;
// the handle shares the task's result slot. Releasing the handle cancels the task:
//   - still queued: the work is released without running when the runner reaches it;
//   - running: the work runs to its end and its result is released on the runner thread;
//   - completed: the result is released with the handle.
// Memory: the job is made on the spawning thread and released on the runner's; the runner credits
// what it releases (less what it takes) back to the account open at the spawn, if any.
// An exception escaping the work completes that task with a TaskFailure carrying its text; the
// runner goes on with the next task. If the runner thread cannot be started, the handle completes
// at once with "failed to spawn thread" and the next spawn tries again.
//
// Threads: spawn from any thread; a handle is used by one thread at a time; only the runner thread
// runs work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/rt/memory_account.h"
#include "engine/rt/task.h"

namespace tolvane::rt {

namespace detail {

class CpuJob {
 public:
  virtual ~CpuJob() = default;
  virtual void run() noexcept = 0;

  // The ledger of the account open where the job was made: what the runner frees of it (and
  // takes for it) is returned there.
  std::shared_ptr<MemoryAccount::Ledger> ledger;
};

// Queues `job` on the process-wide executor, creating it on first use. False (and `job` released)
// when the executor's thread cannot be started.
bool submit_cpu_job(std::shared_ptr<CpuJob> job);

enum class CpuPhase : std::uint8_t { Queued, Running, Completed, Closed };

template <class T>
struct CpuTaskState {
  std::mutex mu;
  std::condition_variable cv;
  CpuPhase phase = CpuPhase::Queued;
  std::optional<std::expected<T, TaskFailure>> outcome;
};

template <class T, class F>
std::expected<T, TaskFailure> invoke_guarded(F& f) noexcept {
  try {
    if constexpr (std::is_void_v<T>) {
      std::invoke(f);
      return {};
    } else {
      return std::expected<T, TaskFailure>(std::in_place, std::invoke(f));
    }
  } catch (const std::exception& e) {
    return std::unexpected(TaskFailure{e.what()});
  } catch (...) {
    return std::unexpected(TaskFailure{kAbnormalEndText});
  }
}

template <class T, class F>
class CpuJobOf final : public CpuJob {
 public:
  template <class G>
  CpuJobOf(std::shared_ptr<CpuTaskState<T>> st, G&& work)
      : st_(std::move(st)), work_(std::in_place, std::forward<G>(work)) {}

  void run() noexcept override {
    bool start = false;
    {
      std::lock_guard g(st_->mu);
      start = st_->phase == CpuPhase::Queued;
      if (start) st_->phase = CpuPhase::Running;
    }
    if (!start) {  // the handle gave up while the task was queued: released without running
      work_.reset();
      return;
    }
    std::optional<std::expected<T, TaskFailure>> out(std::in_place, invoke_guarded<T>(*work_));
    work_.reset();
    {
      std::lock_guard g(st_->mu);
      if (st_->phase == CpuPhase::Running) {
        st_->outcome.swap(out);
        st_->phase = CpuPhase::Completed;
        st_->cv.notify_all();
      }
    }
    // If the handle gave up while the work ran, `out` still holds the result: it is released
    // here, on the runner thread, after the lock.
  }

 private:
  std::shared_ptr<CpuTaskState<T>> st_;
  std::optional<F> work_;
};

}  // namespace detail

template <class T>
class CpuTask {
 public:
  CpuTask() = default;  // empty handle
  CpuTask(CpuTask&&) noexcept = default;
  CpuTask& operator=(CpuTask&& o) noexcept {
    if (this != &o) {
      close();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  ~CpuTask() { close(); }

  // Waits for the task and takes its result; the handle is empty afterwards.
  std::expected<T, TaskFailure> wait() {
    if (!st_) return std::unexpected(TaskFailure{"task handle is empty"});
    std::unique_lock lk(st_->mu);
    st_->cv.wait(lk, [&] { return st_->phase == detail::CpuPhase::Completed; });
    std::expected<T, TaskFailure> out = std::move(*st_->outcome);
    st_->outcome.reset();
    st_->phase = detail::CpuPhase::Closed;
    lk.unlock();
    st_.reset();
    return out;
  }
  bool valid() const { return st_ != nullptr; }

 private:
  template <class F>
  friend auto spawn_cpu_task(F&& work) -> CpuTask<std::invoke_result_t<std::decay_t<F>&>>;
  explicit CpuTask(std::shared_ptr<detail::CpuTaskState<T>> st) : st_(std::move(st)) {}

  void close() noexcept {
    if (!st_) return;
    std::optional<std::expected<T, TaskFailure>> dropped;  // released after the lock
    {
      std::lock_guard g(st_->mu);
      dropped.swap(st_->outcome);
      st_->phase = detail::CpuPhase::Closed;
    }
    st_.reset();
  }

  std::shared_ptr<detail::CpuTaskState<T>> st_;
};

template <class F>
auto spawn_cpu_task(F&& work) -> CpuTask<std::invoke_result_t<std::decay_t<F>&>> {
  using T = std::invoke_result_t<std::decay_t<F>&>;
  auto st = std::make_shared<detail::CpuTaskState<T>>();
  auto job = std::make_shared<detail::CpuJobOf<T, std::decay_t<F>>>(st, std::forward<F>(work));
  if (MemoryAccount* account = MemoryAccount::current()) job->ledger = account->ledger();
  if (!detail::submit_cpu_job(std::move(job))) {
    st->outcome.emplace(std::unexpected(TaskFailure{kSpawnFailedText}));
    st->phase = detail::CpuPhase::Completed;
  }
  return CpuTask<T>(std::move(st));
}

}  // namespace tolvane::rt
