#include "engine/kvs/shared_transaction.h"

namespace tolvane::kvs {

std::shared_ptr<SharedTransaction> Transaction::enclose(Transaction tx) {
  return std::make_shared<SharedTransaction>(std::move(tx));
}

Result<SharedTransaction::Guard> SharedTransaction::lock(const rt::Cancellation& cancel) {
  auto guard = mutex_.lock(cancel);
  if (guard) return Guard(std::move(*guard), &tx_);
  switch (guard.error()) {
    case rt::Status::TimedOut: return fail(err::QueryTimedout{});
    case rt::Status::Cancelled: return fail(err::QueryCancelled{});
    default: return fail(err::Unreachable{"a lock wait ended without the lock"});
  }
}

}  // namespace tolvane::kvs
