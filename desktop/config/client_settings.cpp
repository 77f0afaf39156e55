#include "desktop/config/client_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cnf/environment.h"
#include "engine/sql/json/json_nesting.h"

namespace tolvane::desktop::config {

namespace {

bool settings_has_prefix(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (text.size() > p.size() && text.substr(0, p.size()) == p) return true;
  }
  return false;
}

// Empty text counts as unset, so `TOLVANE_CLOUD_URL=` falls back to the file or the default.
std::expected<std::optional<std::string>, std::string> settings_checked(std::string value, std::string_view where,
                                                                        bool cloud) {
  if (value.empty()) return std::optional<std::string>{};
  const bool fits = cloud ? settings_has_prefix(value, {"http://", "https://"})
                          : settings_has_prefix(value, {"stun:", "stuns:"});
  if (!fits) {
    return std::unexpected(fmt::format("{}: \"{}\" is not {} address", where, value,
                                       cloud ? "an http:// or https://" : "a stun: or stuns:"));
  }
  return std::optional<std::string>(std::move(value));
}

std::expected<ClientSettings, std::string> settings_from_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ClientSettings{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("the settings file {} cannot be read", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  const std::string whole = text.str();
  // The JSON library reads a NUL as the end of the text: what follows one would pass unread.
  const nlohmann::json doc = sql::json_free_of_nul(whole) ? nlohmann::json::parse(whole, nullptr, false)
                                                          : nlohmann::json(nlohmann::json::value_t::discarded);
  if (doc.is_discarded() || !doc.is_object()) {
    return std::unexpected(fmt::format("the settings file {} does not hold a JSON object", file.string()));
  }
  ClientSettings out;
  for (const auto& [key, value] : doc.items()) {
    const bool cloud = key == "cloud_url";
    if (!cloud && key != "stun_server") {
      return std::unexpected(fmt::format("the settings file {} has an unknown setting \"{}\"", file.string(), key));
    }
    if (!value.is_string()) {
      return std::unexpected(fmt::format("the settings file {}: \"{}\" must be text", file.string(), key));
    }
    auto checked = settings_checked(value.get<std::string>(), fmt::format("the settings file {}", file.string()), cloud);
    if (!checked) return std::unexpected(std::move(checked).error());
    (cloud ? out.cloud_url : out.stun_server) = std::move(*checked);
  }
  return out;
}

}  // namespace

EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    return cnf::environment_text(name);
  };
}

std::expected<ClientSettings, std::string> load_client_settings(const std::filesystem::path& file,
                                                                const EnvLookup& env) {
  auto settings = settings_from_file(file);
  if (!settings) return settings;
  for (const bool cloud : {true, false}) {
    const std::string_view name = cloud ? kCloudUrlVariable : kStunServerVariable;
    std::optional<std::string> value = env ? env(name) : std::nullopt;
    if (!value) continue;
    auto checked = settings_checked(std::move(*value), name, cloud);
    if (!checked) return std::unexpected(std::move(checked).error());
    if (*checked) (cloud ? settings->cloud_url : settings->stun_server) = std::move(*checked);
  }
  return settings;
}

std::string client_settings_script(const ClientSettings& settings, StartState start) {
  nlohmann::json values = nlohmann::json::object();
  if (settings.cloud_url) values["cloudBaseUrl"] = *settings.cloud_url;
  if (settings.stun_server) values["stunServer"] = *settings.stun_server;
  if (start.store_held) values["storeHeld"] = true;
  // ASCII-only JSON: no raw line separators or other characters that end a script line.
  return fmt::format(
      "Object.defineProperty(window, '__TOLVANE_SETTINGS__', {{ value: Object.freeze({}) }});",
      values.dump(-1, ' ', true));
}

}  // namespace tolvane::desktop::config
