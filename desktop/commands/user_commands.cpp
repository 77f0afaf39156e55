#include "desktop/commands/user_commands.h"

#include "desktop/datasource/user_repository_impl.h"

namespace tolvane::desktop::commands {

using datasource::UserRepositoryImpl;

CommandResult save_user(datasource::DatasourceCell& cell, models::UserEntity data) {
  auto repo = UserRepositoryImpl::open(cell);
  if (!repo) return command_failed("save_user", repo.error());
  auto saved = repo->save_user(std::move(data));
  if (!saved) return command_failed("save_user", saved.error());
  return std::string(kNullReply);
}

CommandResult get_user(datasource::DatasourceCell& cell) {
  auto repo = UserRepositoryImpl::open(cell);
  if (!repo) return command_failed("get_user", repo.error());
  auto user = repo->get_user();
  if (!user) return command_failed("get_user", user.error());
  return models::user_entity_to_json(*user);
}

}  // namespace tolvane::desktop::commands
