// The cameras of table "camera": get_cameras answers them all, get_camera_by_id the one whose id
// part is the given text verbatim (a missing camera rejects the call).
#pragma once

#include <string>

#include "desktop/commands/command_result.h"
#include "desktop/datasource/datasource_cell.h"

namespace tolvane::desktop::commands {

CommandResult get_cameras(datasource::DatasourceCell& cell);
CommandResult get_camera_by_id(datasource::DatasourceCell& cell, std::string id);

}  // namespace tolvane::desktop::commands
