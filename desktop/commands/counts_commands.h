// The overview counters: save_counts replaces the table "counts" with one record; get_counts
// answers the last record of the selection (an empty table rejects the call).
#pragma once

#include "desktop/commands/command_result.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/counts.h"

namespace tolvane::desktop::commands {

CommandResult save_counts(datasource::DatasourceCell& cell, models::CountsEntity data);
CommandResult get_counts(datasource::DatasourceCell& cell);

}  // namespace tolvane::desktop::commands
