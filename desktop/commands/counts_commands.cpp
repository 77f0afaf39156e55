/*
 * Moves the one counters record between the caller and the datasource cell: saving goes through
 * save_table, reading through table_reply.
 */
#include "desktop/commands/counts_commands.h"

#include "desktop/commands/table_reply.h"
#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"
#include "desktop/models/id_form.h"

namespace tolvane::desktop::commands {

CommandResult save_counts(datasource::DatasourceCell& cell, models::CountsEntity data) {
  // The record is moved into its stored-id form and wrapped in a list of one, as save_table is
  // handed a list.
  const std::vector<models::CountsModel> one{models::to_id_form<models::StoredId>(std::move(data))};
  auto saved = datasource::save_table(cell, one);
  if (!saved) return command_failed("save_counts", saved.error());
  return std::string(kNullReply);
}

CommandResult get_counts(datasource::DatasourceCell& cell) {
  // The last record of the selection.
  return table_reply<models::CountsModel>(cell, "get_counts", RepliedRecords::Last);
}

}  // namespace tolvane::desktop::commands
