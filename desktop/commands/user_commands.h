// The signed-in operator: save_user replaces the table "user" with one record; get_user answers
// the first record of the selection (an empty table rejects the call).
#pragma once

#include "desktop/commands/command_result.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/user.h"

namespace tolvane::desktop::commands {

CommandResult save_user(datasource::DatasourceCell& cell, models::UserEntity data);
CommandResult get_user(datasource::DatasourceCell& cell);

}  // namespace tolvane::desktop::commands
