/*
 * Turns the received devices into their stored-id form for a single save_table call, and answers
 * reads through table_reply.
 */
#include "desktop/commands/device_commands.h"

#include "desktop/commands/table_reply.h"
#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"
#include "desktop/models/id_form.h"

namespace tolvane::desktop::commands {

CommandResult save_devices(datasource::DatasourceCell& cell, std::vector<models::DeviceEntity> data) {
  std::vector<models::DeviceModel> devices;
  devices.reserve(data.size());
  // Moves each device out, so data's elements are spent afterwards; order is kept, and an empty
  // list still reaches save_table.
  for (auto& device : data) devices.push_back(models::to_id_form<models::StoredId>(std::move(device)));
  auto saved = datasource::save_table(cell, devices);
  if (!saved) return command_failed("save_devices", saved.error());
  return std::string(kNullReply);
}

CommandResult get_devices(datasource::DatasourceCell& cell) {
  return table_reply<models::DeviceModel>(cell, "get_devices", RepliedRecords::Every);
}

}  // namespace tolvane::desktop::commands
