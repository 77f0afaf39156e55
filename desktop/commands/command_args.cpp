/*
 * Takes single arguments out of a call's payload. Each lookup first turns a text payload into
 * parsed JSON in place, so later lookups on the same payload reuse that parse. The typed readers
 * then check the value's JSON type and word any mismatch through invalid_args.
 */
#include "desktop/commands/command_args.h"

#include "desktop/bridge/command_bridge.h"
#include "engine/sql/json/json_nesting.h"

namespace tolvane::desktop::commands {
namespace {

ArgResult lookup(std::string_view command, std::string_view key, InvokePayload& payload, bool required) {
  if (auto parsed = parse_text_payload(command, payload); !parsed) return std::unexpected(std::move(parsed).error());
  if (std::holds_alternative<InvokeBytes>(payload)) {
    return std::unexpected(invalid_args(command, key,
                                        "command " + std::string(command) + " expected a value for key " +
                                            std::string(key) + " but the IPC call used a bytes payload"));
  }
  // Text was parsed and bytes were refused above, so the variant holds Json here and std::get
  // cannot throw.
  Json& object = std::get<Json>(payload);
  // A payload that is not an object has no keys.
  if (object.is_object()) {
    auto it = object.find(std::string(key));
    // The value is moved out but its key stays, so a second lookup of the same key finds null.
    if (it != object.end()) return std::move(*it);
  }
  if (!required) return Json();
  return std::unexpected(invalid_args(
      command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

std::expected<void, std::string> parse_text_payload(std::string_view command, InvokePayload& payload) {
  auto* text = std::get_if<InvokeText>(&payload);
  if (text == nullptr) return {};
  // Checked before parsing: with {"id":"a"}, a NUL and more text, the parser would stop at the NUL
  // and accept the object alone.
  if (!sql::json_free_of_nul(text->text)) return std::unexpected(bridge::not_json_text(command));
  Json parsed = Json::parse(text->text, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(bridge::not_json_text(command));
  // This assignment destroys the InvokeText that `text` points to, so `text` must not be used
  // afterwards.
  payload = std::move(parsed);
  return {};
}

std::expected<void, std::string> check_text_payload(std::string_view command, const InvokePayload& payload) {
  const auto* text = std::get_if<InvokeText>(&payload);
  if (text == nullptr || (sql::json_free_of_nul(text->text) && Json::accept(text->text))) return {};
  return std::unexpected(bridge::not_json_text(command));
}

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
  // A key given as null counts as present, so {"id":null} passes the lookup and is refused here as
  // a wrong type, not as a missing key.
  if (!j->is_string()) {
    return std::unexpected(invalid_args(command, "id", sql::decode_text::invalid_type(*j, "a string").error().message));
  }
  return j->get<std::string>();
}

std::expected<std::optional<bool>, std::string> current_state_arg(std::string_view command, InvokePayload& payload) {
  auto j = optional_arg(command, "currentState", payload);
  if (!j) return std::unexpected(std::move(j).error());
  // An absent key arrives as null too, so both give an empty optional, distinct from false. A
  // value such as "true" in quotes or 1 is refused, not converted.
  if (j->is_null()) return std::optional<bool>();
  if (!j->is_boolean()) {
    return std::unexpected(
        invalid_args(command, "currentState", sql::decode_text::invalid_type(*j, "a boolean").error().message));
  }
  return std::optional<bool>(j->get<bool>());
}

}  // namespace tolvane::desktop::commands
