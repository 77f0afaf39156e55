#include "desktop/datasource/datasource_cell.h"

namespace tolvane::desktop::datasource {

DataResult<std::shared_ptr<const LocalDatasource>> DatasourceCell::get() {
  if (set_.load(std::memory_order_acquire)) return value_;
  waiting_.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard permit(permit_);
  waiting_.fetch_sub(1, std::memory_order_acq_rel);
  // Whoever held the permit before us may have filled the cell.
  if (set_.load(std::memory_order_acquire)) return value_;
  opens_.fetch_add(1, std::memory_order_acq_rel);
  auto opened = LocalDatasource::open(config_);
  if (!opened) return data_fail(std::move(opened).error());  // the permit goes back with the guard
  value_ = std::make_shared<const LocalDatasource>(std::move(*opened));
  // The value is in place before the flag says so.
  set_.store(true, std::memory_order_release);
  return value_;
}

void DatasourceCell::cancel_running() const {
  if (!set_.load(std::memory_order_acquire)) return;
  if (auto router = client::client_router_get(value_->client())) (*router)->cancel_running();
}

}  // namespace tolvane::desktop::datasource
