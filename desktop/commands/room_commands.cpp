#include "desktop/commands/room_commands.h"

#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult save_rooms(datasource::DatasourceCell& cell, std::vector<models::RoomEntity> data) {
  std::vector<models::RoomModel> rooms;
  rooms.reserve(data.size());
  for (auto& room : data) rooms.push_back(models::room_entity_to_model(std::move(room)));
  auto saved = datasource::save_table(cell, rooms);
  if (!saved) return command_failed("save_rooms", saved.error());
  return std::string(kNullReply);
}

CommandResult get_rooms(datasource::DatasourceCell& cell) {
  auto rooms = datasource::read_table<models::RoomModel>(cell);
  if (!rooms) return command_failed("get_rooms", rooms.error());
  return models::room_entities_to_json(models::room_models_to_entities(std::move(*rooms)));
}

}  // namespace tolvane::desktop::commands
