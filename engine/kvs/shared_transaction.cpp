/*
 * Turns a transaction into a shared one, and a lock wait that ends without the lock into an engine
 * error. A view is shared separately but queues on its transaction's lock.
 */
#include "engine/kvs/shared_transaction.h"

namespace tolvane::kvs {

std::shared_ptr<SharedTransaction> Transaction::enclose(Transaction tx) {
  return std::make_shared<SharedTransaction>(std::move(tx));
}

namespace {

EngineError lock_wait_error(rt::Status status) {
  switch (status) {
    case rt::Status::TimedOut: return EngineError(err::QueryTimedout{});
    case rt::Status::Cancelled: return EngineError(err::QueryCancelled{});
    default: return EngineError(err::Unreachable{"a lock wait ended without the lock"});
  }
}

}  // namespace

Result<std::shared_ptr<SharedTransaction>> SharedTransaction::read_only_view() {
  Transaction view = TRY(lock()->read_only_view());
  // A view of a view points at the first transaction, so lock_of finds the mutex in one step.
  return std::make_shared<SharedTransaction>(std::move(view), viewed_ != nullptr ? *viewed_ : *this);
}

Result<SharedTransaction::Guard> SharedTransaction::lock(const rt::Cancellation& cancel) {
  auto guard = lock_of().lock(cancel);
  if (guard) return Guard(std::move(*guard), &tx_);
  return fail(lock_wait_error(guard.error()));
}


}  // namespace tolvane::kvs
