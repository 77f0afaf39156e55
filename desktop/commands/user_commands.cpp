#include "desktop/commands/user_commands.h"

#include "desktop/commands/table_reply.h"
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
  // The first record of the selection.
  return table_reply<models::UserModel>(cell, "get_user", RepliedRecords::First);
}

}  // namespace tolvane::desktop::commands
