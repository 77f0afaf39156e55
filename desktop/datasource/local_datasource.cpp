#include "desktop/datasource/local_datasource.h"

namespace tolvane::desktop::datasource {

DataResult<LocalDatasource> LocalDatasource::open(const DatasourceConfig& config) {
  auto db = client::connect_with_version_check(client::storage_endpoint_from_path(config.path), 0, config.spawn);
  if (!db) return data_fail(DataError::nimbra(std::move(db).error()));
  // On failure the handle connected above goes with this scope, which stops its router.
  auto used = client::use_ns_db(*db, kNamespace, kDatabase);
  if (!used) return data_fail(DataError::nimbra(std::move(used).error()));
  return LocalDatasource(std::move(*db));
}

}  // namespace tolvane::desktop::datasource
