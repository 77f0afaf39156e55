#include "desktop/commands/auth_commands.h"

#include "desktop/commands/password_hash.h"
#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

namespace {

std::unexpected<std::string> failed(std::string_view command, std::string_view why) {
  return std::unexpected("command " + std::string(command) + " failed: " + std::string(why));
}

}  // namespace

CommandResult save_auth_data(datasource::DatasourceCell& cell, models::AuthEntity data) {
  // An open that fails is told as every command tells it (a store held by another copy says so).
  if (auto opened = cell.get(); !opened) return command_failed("save_auth_data", opened.error());
  auto hash = hash_password(data.password);
  if (!hash) return failed("save_auth_data", hash.error());
  // The typed password goes here; only its hash is kept.
  // Only the latest online credential may sign in offline: older records go.
  const std::vector<models::AuthModel> one{models::stored_credential(std::move(data), std::move(*hash))};
  auto saved = datasource::save_table(cell, one);
  if (!saved) return failed("save_auth_data", "the sign-in record cannot be stored");
  return std::string(kNullReply);
}

CommandResult check_auth(datasource::DatasourceCell& cell, models::AuthEntity data) {
  if (auto opened = cell.get(); !opened) return command_failed("check_auth", opened.error());
  auto records = datasource::read_table<models::AuthModel>(cell);
  if (!records) return failed("check_auth", "the sign-in record cannot be read");
  if (records->empty()) return std::string("false");
  // The first stored sign-in record.
  const models::AuthModel& stored = records->front();
  bool same_name = data.username == stored.username;
  auto phc = parse_phc(stored.password);
  if (!phc) return failed("check_auth", "the stored sign-in record is damaged");
  // Verified whatever the name gave, so a wrong name costs as long as a wrong password.
  bool verified = verify_password(*phc, data.password);
  return std::string(same_name && verified ? "true" : "false");
}

}  // namespace tolvane::desktop::commands
