#include "desktop/commands/user_commands.h"

#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult save_user(datasource::DatasourceCell& cell, models::UserEntity data) {
  const std::vector<models::UserModel> one{models::user_entity_to_model(std::move(data))};
  auto saved = datasource::save_table(cell, one);
  if (!saved) return command_failed("save_user", saved.error());
  return std::string(kNullReply);
}

CommandResult get_user(datasource::DatasourceCell& cell) {
  auto users = datasource::read_table<models::UserModel>(cell);
  if (!users) return command_failed("get_user", users.error());
  // The first record of the selection.
  if (users->empty()) return command_failed("get_user", datasource::DataError::not_found());
  return models::user_entity_to_json(models::user_model_to_entity(std::move(users->front())));
}

}  // namespace tolvane::desktop::commands
