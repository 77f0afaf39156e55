#include "client/router_closing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tolvane::client {
namespace {

class ClosingRouters;
// The one made, while it lives.
std::atomic<ClosingRouters*> g_made{nullptr};

// Made when the first stop message is counted, which follows that router's open of its store, so
// it is made after the storage library's own process-wide state and destroyed at exit before it
// (in reverse order of making). A wait made earlier must not make it: made before the first
// store's open, it would be destroyed after the library, and a router still closing its store at
// exit would find the library torn down under it.
class ClosingRouters {
 public:
  ClosingRouters() { g_made.store(this, std::memory_order_release); }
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
    g_made.store(nullptr, std::memory_order_release);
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
void wait_routers_closed() {
  // None made: no stop message was ever counted, so none is waited for.
  if (ClosingRouters* routers = g_made.load(std::memory_order_acquire)) routers->wait();
}

}  // namespace tolvane::client
