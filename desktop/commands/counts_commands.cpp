#include "desktop/commands/counts_commands.h"

#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"
#include "desktop/models/id_form.h"

namespace tolvane::desktop::commands {

CommandResult save_counts(datasource::DatasourceCell& cell, models::CountsEntity data) {
  const std::vector<models::CountsModel> one{models::to_id_form<models::StoredId>(std::move(data))};
  auto saved = datasource::save_table(cell, one);
  if (!saved) return command_failed("save_counts", saved.error());
  return std::string(kNullReply);
}

CommandResult get_counts(datasource::DatasourceCell& cell) {
  auto counts = datasource::read_table<models::CountsModel>(cell);
  if (!counts) return command_failed("get_counts", counts.error());
  // The last record of the selection.
  if (counts->empty()) return command_failed("get_counts", datasource::DataError::not_found());
  return reply_in_text_form(std::move(counts->back()));
}

}  // namespace tolvane::desktop::commands
