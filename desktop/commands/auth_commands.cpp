#include "desktop/commands/auth_commands.h"

#include "desktop/commands/password_hash.h"
#include "desktop/datasource/user_repository_impl.h"

namespace tolvane::desktop::commands {

using datasource::UserRepositoryImpl;

namespace {

std::unexpected<std::string> failed(std::string_view command, std::string_view why) {
  return std::unexpected("command " + std::string(command) + " failed: " + std::string(why));
}

}  // namespace

CommandResult save_auth_data(datasource::DatasourceCell& cell, models::AuthEntity data) {
  auto repo = UserRepositoryImpl::open(cell);
  if (!repo) return failed("save_auth_data", "the local database cannot be opened");
  auto hash = hash_password(data.password);
  if (!hash) return failed("save_auth_data", hash.error());
  // The typed password goes here; only its hash is kept.
  auto model = models::auth_entity_to_model(std::move(data), std::move(*hash));
  auto saved = repo->save_auth_data(std::move(model));
  if (!saved) return failed("save_auth_data", "the sign-in record cannot be stored");
  return std::string(kNullReply);
}

CommandResult check_auth(datasource::DatasourceCell& cell, models::AuthEntity data) {
  auto repo = UserRepositoryImpl::open(cell);
  if (!repo) return failed("check_auth", "the local database cannot be opened");
  auto stored = repo->get_auth_data();
  if (!stored) return failed("check_auth", "the sign-in record cannot be read");
  if (!*stored) return std::string("false");
  bool same_name = data.username == (*stored)->username;
  auto phc = parse_phc((*stored)->password);
  if (!phc) return failed("check_auth", "the stored sign-in record is damaged");
  // Verified whatever the name gave, so a wrong name costs as long as a wrong password.
  bool verified = verify_password(*phc, data.password);
  return std::string(same_name && verified ? "true" : "false");
}

}  // namespace tolvane::desktop::commands
