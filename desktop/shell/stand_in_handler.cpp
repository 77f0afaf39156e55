/*
 * Answers one command from a kept flag and returns false for other names without using the
 * responder.
 */
#include "desktop/shell/stand_in_handler.h"

#include <nlohmann/json.hpp>

namespace tolvane::desktop::shell {

bool StandInHandler::handle(std::string_view name, const nlohmann::json& args, bridge::Responder responder) {
  if (name != "open_hide_left_sidebar") return false;
  if (args.is_object()) {
    const auto state = args.find("currentState");
    // A missing or non-boolean `currentState` leaves the flag alone, so the call just reads it.
    if (state != args.end() && state->is_boolean()) left_ = state->get<bool>();
  }
  responder.reply(left_ ? "true" : "false");
  return true;
}

std::unique_ptr<bridge::CommandHandler> make_app_command_handler() { return std::make_unique<StandInHandler>(); }

}  // namespace tolvane::desktop::shell
