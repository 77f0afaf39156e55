// The rooms: save_rooms replaces the table "room" with the list received; get_rooms answers every
// stored room. Both open the shared datasource on first use; a failure rejects the call.
#pragma once

#include <vector>

#include "desktop/commands/command_result.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/room.h"

namespace tolvane::desktop::commands {

CommandResult save_rooms(datasource::DatasourceCell& cell, std::vector<models::RoomEntity> data);
CommandResult get_rooms(datasource::DatasourceCell& cell);

}  // namespace tolvane::desktop::commands
