/*
 * Reads and saves the counts through a shared datasource, converting between the stored model and
 * the entity. Callers start with open, which fails when the cell gives no datasource.
 */
#include "desktop/datasource/counts_repository_impl.h"

#include "desktop/datasource/replace_table.h"

namespace tolvane::desktop::datasource {

using models::CountsEntity;
using models::CountsModel;

DataResult<CountsRepositoryImpl> CountsRepositoryImpl::open(DatasourceCell& cell) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return CountsRepositoryImpl(std::move(*ds));
}

DataResult<CountsEntity> CountsRepositoryImpl::get_counts() const {
  auto counts = ds_->select_all<CountsModel>(kCountsTable);
  if (!counts) return data_fail(std::move(counts).error());
  // Must come before back(), which is undefined on an empty vector.
  if (counts->empty()) return data_fail(DataError::not_found());
  // With several records the last one selected is used.
  return models::counts_model_to_entity(std::move(counts->back()));
}

DataResult<void> CountsRepositoryImpl::save_counts(CountsEntity counts) const {
  // replace_table is given a vector, so the single value is wrapped in one.
  std::vector<CountsEntity> one;
  one.push_back(std::move(counts));
  return replace_table<CountsModel>(*ds_, kCountsTable, std::move(one),
                                    [](CountsEntity c) { return models::counts_entity_to_model(std::move(c)); });
}

}  // namespace tolvane::desktop::datasource
