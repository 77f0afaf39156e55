#include "desktop/commands/device_commands.h"

#include "desktop/datasource/device_repository_impl.h"

namespace tolvane::desktop::commands {

using datasource::DeviceRepositoryImpl;

CommandResult save_devices(datasource::DatasourceCell& cell, std::vector<models::DeviceEntity> data) {
  auto repo = DeviceRepositoryImpl::open(cell);
  if (!repo) return command_failed("save_devices", repo.error());
  auto saved = repo->save_devices(std::move(data));
  if (!saved) return command_failed("save_devices", saved.error());
  return std::string(kNullReply);
}

CommandResult get_devices(datasource::DatasourceCell& cell) {
  auto repo = DeviceRepositoryImpl::open(cell);
  if (!repo) return command_failed("get_devices", repo.error());
  auto devices = repo->get_devices();
  if (!devices) return command_failed("get_devices", devices.error());
  return models::device_entities_to_json(*devices);
}

}  // namespace tolvane::desktop::commands
