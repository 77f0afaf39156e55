// SharedTransaction: a Transaction that several tasks may use in turn. Each user takes the lock for the length of one operation;
// the lock hands over in arrival order. This outer lock is always taken before the store lock
// inside the transaction's operations.
//
// A wait for the lock can be withdrawn through a Cancellation: the waiter leaves the queue
// without disturbing the others (a hand-over already made to it passes on when its guard goes),
// and the caller gets QueryCancelled or QueryTimedout. A Guard gives the lock back when it is
// released or destroyed, on every path.
//
// Ownership: shared (std::shared_ptr); the last holder releases the transaction, which then runs
// its own release rule (the warning for an open writable transaction). Guards must not outlive
// the SharedTransaction. Threads: any thread may lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/err/result.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/cancel.h"
#include "engine/rt/fifo_mutex.h"

namespace tolvane::kvs {

class SharedTransaction {
 public:
  class Guard {
   public:
    Transaction& operator*() const { return *tx_; }
    Transaction* operator->() const { return tx_; }
    // Gives the lock back early; the guard must not be used afterwards.
    void unlock() { lock_.unlock(); }

   private:
    friend class SharedTransaction;
    Guard(rt::FifoMutex::Guard lock, Transaction* tx) : lock_(std::move(lock)), tx_(tx) {}
    rt::FifoMutex::Guard lock_;
    Transaction* tx_;
  };

  // Made by Transaction::enclose.
  explicit SharedTransaction(Transaction tx) : tx_(std::move(tx)) {}
  // Made by read_only_view: a view of `viewed`'s transaction, locked with its lock.
  SharedTransaction(Transaction view, SharedTransaction& viewed) : tx_(std::move(view)), viewed_(&viewed) {}

  // A read-only view of this transaction (Transaction::read_only_view) that takes this one's lock
  // for each of its operations, so it reads between the writes of this one's other users. It
  // must not outlive this one.
  Result<std::shared_ptr<SharedTransaction>> read_only_view();

  Guard lock() { return Guard(lock_of().lock(), &tx_); }
  Result<Guard> lock(const rt::Cancellation& cancel);

  std::size_t waiters() const { return mutex_.waiters(); }  // diagnostics and tests

 private:
  rt::FifoMutex& lock_of() { return viewed_ != nullptr ? viewed_->mutex_ : mutex_; }

  // Released in this order: the lock (its queue is empty once the last holder is gone), then the
  // transaction.
  Transaction tx_;
  SharedTransaction* viewed_ = nullptr;  // a view's transaction, whose lock and index locks it takes
  rt::FifoMutex mutex_;
};

}  // namespace tolvane::kvs
