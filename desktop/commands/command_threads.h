// CommandThreads: the threads the data commands run on. A command is handed to a thread that waits
// for work, else to a thread started for it, so no command waits for another (a long statement
// holds only its own thread) and a steady run of commands starts no thread at all:
//
//   CommandThreads threads;
//   threads.run([call = std::move(call)]() mutable { answer(call); });
//
// Starting a thread costs tens of microseconds of the system's work (more on a loaded machine);
// handing work to a waiting one costs a wake-up. The thread that began to wait last takes the
// next work, its caches still warm; threads past the kept idle ones end once they have nothing to
// do. A waiting thread sleeps on its condition variable, using no processor.
//
// Work is released on the thread that ran it, before that thread waits again or ends, so whatever
// it captured is gone by then. Work that throws ends there (its captures released as ever) and
// the thread carries on. Work for which a thread was needed and none could be started is released
// unrun (its captures answer for it: a call is rejected as unanswered).
//
// Ownership: the pool's state is shared with its threads. The destructor lets the waiting threads
// end and waits until every thread has counted itself out.
// Threads: run from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tolvane::desktop::commands {

class CommandThreads {
 public:
  using Work = std::move_only_function<void()>;

  // Idle threads kept waiting for work; more than this end when idle.
  static constexpr std::size_t kKeptIdle = 4;

  CommandThreads();
  ~CommandThreads();
  CommandThreads(const CommandThreads&) = delete;
  CommandThreads& operator=(const CommandThreads&) = delete;

  void run(Work work);

  // How many threads are alive now (running work or waiting for it).
  std::size_t threads() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolvane::desktop::commands
