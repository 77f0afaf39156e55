// The edge devices: save_devices replaces the table "device" with the list received; get_devices
// answers every stored device. Both open the shared datasource on first use; a failure rejects the call.
#pragma once

#include <vector>

#include "desktop/commands/command_result.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/device.h"

namespace tolvane::desktop::commands {

CommandResult save_devices(datasource::DatasourceCell& cell, std::vector<models::DeviceEntity> data);
CommandResult get_devices(datasource::DatasourceCell& cell);

}  // namespace tolvane::desktop::commands
