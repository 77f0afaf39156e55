// Until the app's command dispatcher is connected, the window answers one command of its own so
// that the bridge can be exercised end to end: `open_hide_left_sidebar` keeps one flag (true at
// start), sets it from a boolean `currentState` and answers it. Every other name is left to the
// bridge's "Command <name> not found".
#pragma once

#include <memory>

#include "desktop/bridge/command_bridge.h"

namespace tolvane::desktop::shell {

class StandInHandler final : public bridge::CommandHandler {
 public:
  bool handle(std::string_view name, const nlohmann::json& args, bridge::Responder responder) override;

 private:
  bool left_ = true;
};

// The handler of the app's commands that the window uses; lives as long as the window loop.
std::unique_ptr<bridge::CommandHandler> make_app_command_handler();

}  // namespace tolvane::desktop::shell
