// The window's handler of the app's commands: hands each call to the commands' dispatcher and
// carries its one answer back to the page. The dispatcher opens the local database only when a
// data command first needs it, at the path it is given (the app's per-user data directory).
#pragma once

#include <memory>
#include <string>

#include "desktop/bridge/command_bridge.h"

namespace tolvane::desktop::shell {

// Lives as long as the window loop; releasing it waits for no running command.
std::unique_ptr<bridge::CommandHandler> make_app_command_handler(std::string database_path);

}  // namespace tolvane::desktop::shell
