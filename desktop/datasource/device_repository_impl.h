// The edge devices in table "device".
#pragma once

#include <memory>
#include <vector>

#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/device.h"

namespace tolvane::desktop::datasource {

class DeviceRepositoryImpl {
 public:
  // Opens the shared datasource on first use.
  static DataResult<DeviceRepositoryImpl> open(DatasourceCell& cell);

  DataResult<std::vector<models::DeviceEntity>> get_devices() const;
  DataResult<void> save_devices(std::vector<models::DeviceEntity> devices) const;

 private:
  explicit DeviceRepositoryImpl(std::shared_ptr<const LocalDatasource> ds) : ds_(std::move(ds)) {}
  std::shared_ptr<const LocalDatasource> ds_;
};

}  // namespace tolvane::desktop::datasource
