#include "engine/rt/cpu_executor.h"

#include <atomic>
#include <deque>
#include <system_error>
#include <thread>

namespace tolvane::rt::detail {

namespace {

class CpuExecutor {
 public:
  void push(std::shared_ptr<CpuJob> job) {
    const OutsideAccount outside;  // the queue outlives the statement and is freed on the runner
    std::lock_guard g(mu_);
    queue_.push_back(std::move(job));
    cv_.notify_one();
  }

  // The runner thread's body. Each job catches its own failures, so the loop never ends: one
  // failing task cannot take the executor down for the tasks after it.
  [[noreturn]] void run_loop() noexcept {
    for (;;) {
      std::shared_ptr<CpuJob> job;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return !queue_.empty(); });
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      const CreditBack back(std::move(job->ledger));
      job->run();
      job.reset();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<CpuJob>> queue_;
};

std::mutex g_create_mu;
// Filled once and never emptied: the executor is deliberately never released, since its detached
// runner thread may use it until the process ends.
std::atomic<CpuExecutor*> g_executor{nullptr};

CpuExecutor* executor() {
  if (CpuExecutor* e = g_executor.load(std::memory_order_acquire)) return e;
  std::lock_guard g(g_create_mu);
  if (CpuExecutor* e = g_executor.load(std::memory_order_relaxed)) return e;
  auto* e = new CpuExecutor;
  try {
    std::thread([e] { e->run_loop(); }).detach();
  } catch (const std::system_error&) {
    delete e;  // the cell stays empty; the next spawn tries again
    return nullptr;
  }
  g_executor.store(e, std::memory_order_release);
  return e;
}

}  // namespace

bool submit_cpu_job(std::shared_ptr<CpuJob> job) {
  CpuExecutor* e = executor();
  if (e == nullptr) return false;
  e->push(std::move(job));
  return true;
}

}  // namespace tolvane::rt::detail
