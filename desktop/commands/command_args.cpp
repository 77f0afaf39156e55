#include "desktop/commands/command_args.h"

namespace tolvane::desktop::commands {
namespace {

ArgResult lookup(std::string_view command, std::string_view key, InvokePayload& payload, bool required) {
  if (std::holds_alternative<InvokeBytes>(payload)) {
    return std::unexpected(invalid_args(command, key,
                                        "command " + std::string(command) + " expected a value for key " +
                                            std::string(key) + " but the IPC call used a bytes payload"));
  }
  Json& object = std::get<Json>(payload);
  // A payload that is not an object has no keys.
  if (object.is_object()) {
    auto it = object.find(std::string(key));
    if (it != object.end()) return std::move(*it);
  }
  if (!required) return Json();
  return std::unexpected(invalid_args(
      command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

std::string invalid_args(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

ArgResult required_arg(std::string_view command, std::string_view key, InvokePayload& payload) {
  return lookup(command, key, payload, true);
}

ArgResult optional_arg(std::string_view command, std::string_view key, InvokePayload& payload) {
  return lookup(command, key, payload, false);
}

std::expected<std::string, std::string> id_arg(std::string_view command, InvokePayload& payload) {
  auto j = required_arg(command, "id", payload);
  if (!j) return std::unexpected(std::move(j).error());
  if (!j->is_string()) {
    return std::unexpected(invalid_args(command, "id", sql::decode_text::invalid_type(*j, "a string").error().message));
  }
  return j->get<std::string>();
}

std::expected<std::optional<bool>, std::string> current_state_arg(std::string_view command, InvokePayload& payload) {
  auto j = optional_arg(command, "currentState", payload);
  if (!j) return std::unexpected(std::move(j).error());
  if (j->is_null()) return std::optional<bool>();
  if (!j->is_boolean()) {
    return std::unexpected(
        invalid_args(command, "currentState", sql::decode_text::invalid_type(*j, "a boolean").error().message));
  }
  return std::optional<bool>(j->get<bool>());
}

}  // namespace tolvane::desktop::commands
