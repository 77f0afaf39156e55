// Watchdog: fails a test that hangs, without racing a clock. Each answer the test gets is told to
// it; only when none comes for `patience` (many seconds) does it print what the test was doing
// and end the process, since the hung thread cannot be freed.
//
//   test::Watchdog watchdog;
//   for (...) { work(); watchdog.answered("the work at step 3"); }
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tolvane::test {

class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds patience = std::chrono::seconds(120))
      : patience_(patience), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void answered(std::string doing) {
    const std::lock_guard lock(mutex_);
    doing_ = std::move(doing);
    ++answers_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = answers_;
    while (!done_) {
      woken_.wait_for(lock, patience_);
      if (done_) return;
      if (answers_ == seen) {
        std::fprintf(stderr, "the test hangs: no answer for %lld s after: %s\n",
                     static_cast<long long>(patience_.count()), doing_.c_str());
        std::abort();
      }
      seen = answers_;
    }
  }

  const std::chrono::seconds patience_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t answers_ = 0;
  std::string doing_ = "the start";
  bool done_ = false;
  std::thread thread_;
};

}  // namespace tolvane::test
