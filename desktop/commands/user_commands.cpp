#include "desktop/commands/user_commands.h"

#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"
#include "desktop/models/id_form.h"

namespace tolvane::desktop::commands {

CommandResult save_user(datasource::DatasourceCell& cell, models::UserEntity data) {
  std::vector<models::UserModel> one{models::to_id_form<models::StoredId>(std::move(data))};
  auto saved = datasource::save_table(cell, std::move(one));
  if (!saved) return command_failed("save_user", saved.error());
  return std::string(kNullReply);
}

CommandResult get_user(datasource::DatasourceCell& cell) {
  auto users = datasource::read_table<models::UserModel>(cell);
  if (!users) return command_failed("get_user", users.error());
  // The first record of the selection.
  if (users->empty()) return command_failed("get_user", datasource::DataError::not_found());
  return reply_in_text_form(std::move(users->front()));
}

}  // namespace tolvane::desktop::commands
