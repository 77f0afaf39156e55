/*
 * Reads and replaces the device table for callers that work in DeviceEntity, while the table holds
 * DeviceModel. open takes the datasource shared through the cell, and a read or a save converts
 * the whole list between the two forms.
 */
#include "desktop/datasource/device_repository_impl.h"

#include "desktop/datasource/replace_table.h"

namespace tolvane::desktop::datasource {

using models::DeviceEntity;
using models::DeviceModel;

DataResult<DeviceRepositoryImpl> DeviceRepositoryImpl::open(DatasourceCell& cell) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return DeviceRepositoryImpl(std::move(*ds));
}

DataResult<std::vector<DeviceEntity>> DeviceRepositoryImpl::get_devices() const {
  auto devices = ds_->select_all<DeviceModel>(models::kDeviceTable);
  if (!devices) return data_fail(std::move(devices).error());
  return models::device_models_to_entities(std::move(*devices));
}

// The given list becomes the whole table, so an empty one leaves it empty.
DataResult<void> DeviceRepositoryImpl::save_devices(std::vector<DeviceEntity> devices) const {
  return replace_table<DeviceModel>(*ds_, models::kDeviceTable, std::move(devices),
                                    [](DeviceEntity r) { return models::device_entity_to_model(std::move(r)); });
}

}  // namespace tolvane::desktop::datasource
