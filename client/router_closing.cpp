#include "client/router_closing.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tolvane::client {
namespace {

// Made on first use, so it is destroyed at exit before the libraries loaded ahead of it.
class ClosingRouters {
 public:
  void begin() {
    std::lock_guard lock(mutex_);
    ++closing_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (closing_ > 0) --closing_;
    if (closing_ == 0) idle_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return closing_ == 0; });
  }
  ~ClosingRouters() {
    // Bounded: a router stuck in a long request must not keep the process from ending.
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, std::chrono::seconds(10), [this] { return closing_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t closing_ = 0;
};

ClosingRouters& closing_routers() {
  static ClosingRouters routers;
  return routers;
}

}  // namespace

void router_close_begun() { closing_routers().begin(); }
void router_close_done() { closing_routers().done(); }
void wait_routers_closed() { closing_routers().wait(); }

}  // namespace tolvane::client
