// The local sign-in record, which lets the operator sign in while the cloud service is out of
// reach. save_auth_data replaces the table "auth" with the name as typed and the Argon2id PHC
// string of the password (desktop/commands/password_hash.h); check_auth answers whether a typed
// name and password match the stored record.
//
// check_auth answers false when nothing is stored yet (no online sign-in on this machine); it
// rejects the call when the table cannot be read or the stored hash is not a PHC string.
// Rejections here never carry the stored record or the client's error text, which could hold
// the hash; a store that cannot be opened is told by the open's summary, as every command tells
// it (command_failed), which names no record.
#pragma once

#include "desktop/commands/command_result.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/auth.h"

namespace tolvane::desktop::commands {

CommandResult save_auth_data(datasource::DatasourceCell& cell, models::AuthEntity data);
CommandResult check_auth(datasource::DatasourceCell& cell, models::AuthEntity data);

}  // namespace tolvane::desktop::commands
