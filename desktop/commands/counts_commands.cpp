#include "desktop/commands/counts_commands.h"

#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult save_counts(datasource::DatasourceCell& cell, models::CountsEntity data) {
  const std::vector<models::CountsModel> one{models::counts_entity_to_model(std::move(data))};
  auto saved = datasource::save_table(cell, one);
  if (!saved) return command_failed("save_counts", saved.error());
  return std::string(kNullReply);
}

CommandResult get_counts(datasource::DatasourceCell& cell) {
  auto counts = datasource::read_table<models::CountsModel>(cell);
  if (!counts) return command_failed("get_counts", counts.error());
  // The last record of the selection.
  if (counts->empty()) return command_failed("get_counts", datasource::DataError::not_found());
  return models::counts_entity_to_json(models::counts_model_to_entity(std::move(counts->back())));
}

}  // namespace tolvane::desktop::commands
