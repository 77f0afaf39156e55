#include "desktop/commands/room_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "desktop/commands/table_reply.h"
#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult save_rooms(datasource::DatasourceCell& cell, std::vector<models::RoomEntity> data) {
  // Each saved as its stored form, made straight from the page's record.
  auto saved = datasource::save_table(cell, std::move(data));
  if (!saved) return command_failed("save_rooms", saved.error());
  return std::string(kNullReply);
}

CommandResult get_rooms(datasource::DatasourceCell& cell) {
  return table_reply<models::RoomModel>(cell, "get_rooms", RepliedRecords::Every);
}

}  // namespace tolvane::desktop::commands
