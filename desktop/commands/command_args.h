// Reading a command's argument out of the call's payload, with the bridge's texts.
//
// A decoder looks up its own key in the payload object and ignores every other key. Its failure
// is the whole text the web UI receives:
//   invalid args `<key>` for command `<name>`: <why>
// where <why> is "command <name> missing required key <key>", "command <name> expected a value
// for key <key> but the IPC call used a bytes payload", the JSON reader's type mismatch, or the
// record decoder's message. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/sql/json/decode_error.h"

namespace tolvane::desktop::commands {

using sql::Json;

// Raw bytes sent in place of a JSON payload.
struct InvokeBytes {
  std::vector<std::uint8_t> bytes;
};
// The argument object as the page wrote it, not parsed yet: a data command reads its argument
// straight from the text where it can, and every other reader parses it first. Text that is not
// JSON rejects the call with the bridge's own text (bridge::not_json_text).
struct InvokeText {
  std::string text;
};
using InvokePayload = std::variant<Json, InvokeBytes, InvokeText>;

using ArgResult = std::expected<Json, std::string>;

// A text payload parsed in place (any other payload is left as it is); the rejection when the
// text is not JSON.
std::expected<void, std::string> parse_text_payload(std::string_view command, InvokePayload& payload);
// The same check without keeping the parse, for a command that reads no argument.
std::expected<void, std::string> check_text_payload(std::string_view command, const InvokePayload& payload);

// The value under `key` (moved out of the payload, a text payload parsed first); absent keys fail
// as missing.
ArgResult required_arg(std::string_view command, std::string_view key, InvokePayload& payload);
// The value under `key`, or null when the key is absent.
ArgResult optional_arg(std::string_view command, std::string_view key, InvokePayload& payload);

// The full failure text of an argument whose value did not decode.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view why);

// `data` decoded by a record decoder (Decoded<T> decode(Json)).
template <class T, class Decode>
std::expected<T, std::string> data_arg(std::string_view command, InvokePayload& payload, Decode decode) {
  auto j = required_arg(command, "data", payload);
  if (!j) return std::unexpected(std::move(j).error());
  auto decoded = decode(std::move(*j));
  if (!decoded) return std::unexpected(invalid_args(command, "data", decoded.error().message));
  return std::move(*decoded);
}

// `id`: a JSON string.
std::expected<std::string, std::string> id_arg(std::string_view command, InvokePayload& payload);
// `currentState`: a boolean, or none when absent or null.
std::expected<std::optional<bool>, std::string> current_state_arg(std::string_view command, InvokePayload& payload);

}  // namespace tolvane::desktop::commands
