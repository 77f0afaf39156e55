#include "desktop/commands/room_commands.h"

#include "desktop/datasource/room_repository_impl.h"

namespace tolvane::desktop::commands {

using datasource::RoomRepositoryImpl;

CommandResult save_rooms(datasource::DatasourceCell& cell, std::vector<models::RoomEntity> data) {
  auto repo = RoomRepositoryImpl::open(cell);
  if (!repo) return command_failed("save_rooms", repo.error());
  auto saved = repo->save_rooms(std::move(data));
  if (!saved) return command_failed("save_rooms", saved.error());
  return std::string(kNullReply);
}

CommandResult get_rooms(datasource::DatasourceCell& cell) {
  auto repo = RoomRepositoryImpl::open(cell);
  if (!repo) return command_failed("get_rooms", repo.error());
  auto rooms = repo->get_rooms();
  if (!rooms) return command_failed("get_rooms", rooms.error());
  return models::room_entities_to_json(*rooms);
}

}  // namespace tolvane::desktop::commands
