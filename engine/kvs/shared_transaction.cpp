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
  return std::make_shared<SharedTransaction>(std::move(view), viewed_ != nullptr ? *viewed_ : *this);
}

Result<SharedTransaction::Guard> SharedTransaction::lock(const rt::Cancellation& cancel) {
  auto guard = lock_of().lock(cancel);
  if (guard) return Guard(std::move(*guard), &tx_);
  return fail(lock_wait_error(guard.error()));
}

Result<rt::FifoMutex::Guard> SharedTransaction::lock_index(std::string_view index, const rt::Cancellation& cancel) {
  if (viewed_ != nullptr) return viewed_->lock_index(index, cancel);
  rt::FifoMutex* m = nullptr;
  {
    const std::lock_guard map_lock(index_locks_mutex_);
    auto at = index_locks_.find(index);
    if (at == index_locks_.end()) at = index_locks_.emplace(std::string(index), std::make_unique<rt::FifoMutex>()).first;
    m = at->second.get();
  }
  auto guard = m->lock(cancel);
  if (guard) return std::move(*guard);
  return fail(lock_wait_error(guard.error()));
}

}  // namespace tolvane::kvs
