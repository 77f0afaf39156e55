// The overview counters in table "counts".
#pragma once

#include <memory>

#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/counts.h"

namespace tolvane::desktop::datasource {

inline constexpr std::string_view kCountsTable = "counts";

class CountsRepositoryImpl {
 public:
  static DataResult<CountsRepositoryImpl> open(DatasourceCell& cell);

  // The last record of the selection; DBOperationError when the table holds none.
  DataResult<models::CountsEntity> get_counts() const;
  DataResult<void> save_counts(models::CountsEntity counts) const;

 private:
  explicit CountsRepositoryImpl(std::shared_ptr<const LocalDatasource> ds) : ds_(std::move(ds)) {}
  std::shared_ptr<const LocalDatasource> ds_;
};

}  // namespace tolvane::desktop::datasource
