// IdleWait: marks the calling thread, while it lives, as waiting for its next piece of work rather
// than for an answer, so that its waits' looks (spin_wait.h) give its processor away from the
// first look where the process has few processors.
//
//   if (nothing_to_serve) { const rt::IdleWait idle; (void)wake->wait(); }
//
// A thread waiting for an answer looks without giving its processor away for a while: the thread
// it waits for most likely runs on another processor. A server waiting between requests waits for
// threads that first have its last answer to read, and on two processors a look that keeps its
// processor keeps one of theirs (bench/README.md measures a one-record command both ways). Where
// the process may run on four processors or more nothing changes. Scopes nest; one thread's own.
#pragma once

#include <chrono>

namespace tolvane::rt {

class IdleWait {
 public:
  IdleWait();
  ~IdleWait();
  IdleWait(const IdleWait&) = delete;
  IdleWait& operator=(const IdleWait&) = delete;
};

namespace detail {
// The pause-only part of a look (spin_wait.h) for a process that may run on `processors`
// processors, by a waiter for an answer or (`idle`) one inside an IdleWait.
std::chrono::microseconds pause_only_look_for(unsigned processors, bool idle);
// The number of processors this process may run on (its affinity, read once).
unsigned processors();
}  // namespace detail

}  // namespace tolvane::rt
